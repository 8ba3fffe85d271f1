/*
 * Checks FileNameToUtf16 on valid names and on each kind of broken UTF-8, comparing both the
 * converted name and the lossy flag.
 */
#include "cli/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNameTest, UtfEightConvertsExactlyAndOtherBytesBecomeReplacementCharacters) {
  // The last two cases look well formed but are forbidden in UTF-8: ED A0 80 would encode the
  // surrogate U+D800, and C0 AF is a two-byte form of "/".
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
    bool lossy;
  } cases[] = {
      {"ASCII path", "/data/report.pdf", u"/data/report.pdf", false},
      {"Japanese in UTF-8", "/data/\xE6\xB8\xAC\xE5\xAE\x9A.pdf", u"/data/測定.pdf", false},
      {"outside the basic plane", "/\xF0\x9F\x98\x80.pdf", u"/\U0001F600.pdf", false},
      {"code page 932 from a share: one U+FFFD per byte", "/\x91\xAA\x92\xE8.pdf",
       u"/\uFFFD\uFFFD\uFFFD\uFFFD.pdf", true},
      // The separator behind a broken lead byte stays a separator.
      {"lead byte before a separator", "/a\xE6/b.pdf", u"/a\uFFFD/b.pdf", true},
      {"cut off at the end", "/a\xE6\xB8", u"/a\uFFFD\uFFFD", true},
      {"encoded surrogate", "/\xED\xA0\x80", u"/\uFFFD\uFFFD\uFFFD", true},
      {"overlong slash", "/\xC0\xAF", u"/\uFFFD\uFFFD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as false for each case because the function only ever sets it.
    bool lossy = false;
    EXPECT_EQ(FileNameToUtf16(c.bytes, lossy), c.wide);
    EXPECT_EQ(lossy, c.lossy);
  }
}

}  // namespace
