/*
 * Checks how SplitNarrowPath divides a path and which names IsPlainFileName accepts. The folder
 * keeps its last separator and the extension its dot, so in each case the three parts joined give
 * the path again.
 */
#include "report/narrow_path.h"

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
  // The trail byte 5C equals a backslash, yet the name must pass; a real backslash below must not.
  EXPECT_TRUE(IsPlainFileName("\x83\x5C.ats"));
  for (const char* bad : {"", ".", "..", "../x.ats", "a/b.ats", "a\\b.ats", "/etc/passwd", "C:x.ats"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}
