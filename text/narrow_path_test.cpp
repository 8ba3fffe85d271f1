#include "text/narrow_path.h"

#include <gtest/gtest.h>

TEST(NarrowPathTest, SplitsAtTheLastSeparatorAndDot) {
  struct Case {
    const char* name;
    std::string_view path, folder, base, ext;
  } cases[] = {
      {"plain", "/r/d/a.pdf", "/r/d/", "a", ".pdf"},
      {"several dots", "/r/a.b.PDF", "/r/", "a.b", ".PDF"},
      {"no extension", "/r/abc", "/r/", "abc", ""},
      {"dot in folder", "/r.x/abc", "/r.x/", "abc", ""},
      {"only extension", "/r/.pdf", "/r/", "", ".pdf"},
      {"no folder", "a.pdf", "", "a", ".pdf"},
      // ソ is 83 5C: its trail byte is not a separator.
      {"trail byte", "/r/\x83\x5C.pdf", "/r/", "\x83\x5C", ".pdf"},
      // ｱ (B1) is a character of one byte: the separator after it counts.
      {"half-width katakana folder", "/r/\xB1/a.pdf", "/r/\xB1/", "a", ".pdf"},
  };
  for (const auto& c : cases) {
    NarrowPathParts p = SplitNarrowPath(c.path);
    EXPECT_EQ(p.folder, c.folder) << c.name;
    EXPECT_EQ(p.name, c.base) << c.name;
    EXPECT_EQ(p.ext, c.ext) << c.name;
  }
}

TEST(NarrowPathTest, PlainFileNames) {
  EXPECT_TRUE(IsPlainFileName("20120408_01.ats"));
  EXPECT_TRUE(IsPlainFileName("\x83\x5C.ats"));
  // A separator behind a half-width katakana (B1) is still a separator.
  for (const char* bad : {"", ".", "..", "../x.ats", "a/b.ats", "a\\b.ats", "/etc/passwd", "C:x.ats",
                          "\xB1/..\xB1/.."})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(NarrowPathTest, SeparatorsToUnderscore) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xB1/x", "\xB1_x"},               // after half-width katakana
      {"a\\b:c/d", "a_b_c_d"},
      {"\x83\x5C\x83\x5C", "\x83\x5C\x83\x5C"},  // ソソ: trail bytes stay
      {"\x83", "\x83"},                   // a lead byte at the end
  };
  for (auto& c : cases) {
    std::string text = c.in;
    SeparatorsToUnderscore(text.data());
    EXPECT_EQ(text, c.out);
  }
}
