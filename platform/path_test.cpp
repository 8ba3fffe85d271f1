/*
 * Checks SplitPath on '/' paths, expecting an empty drive: inner dots, no extension, a name that
 * is all extension, no folder, and a dot in a folder.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

TEST(PathTest, SplitsLikeThePlatformSplitter) {
  struct Case {
    const char16_t* path;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
  } cases[] = {
      {u"/r/a.b.pdf", u"/r/", u"a.b", u".pdf"},
      {u"/r/noext", u"/r/", u"noext", u""},
      {u"/r/.pdf", u"/r/", u"", u".pdf"},
      {u"a.pdf", u"", u"a", u".pdf"},
      {u"/r.d/x", u"/r.d/", u"x", u""},
  };
  for (const auto& c : cases) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, u"");
    EXPECT_EQ(p.dir, c.dir);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.ext, c.ext);
  }
}
