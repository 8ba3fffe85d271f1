/*
 * Checks both path helpers as plain string functions, so none of the paths needs to exist on disk.
 */
#include "converter/output_path.h"

#include <gtest/gtest.h>

TEST(TextPathForTest, ReplacesTheLastExtensionOfTheName) {
  const struct {
    const char* name;
    const char* pdf;
    const char* text;
  } cases[] = {
      {"Plain", "/r/a.pdf", "/r/a.txt"},
      {"TwoDots", "/r/a.b.pdf", "/r/a.b.txt"},
      {"UpperCase", "/r/A.PDF", "/r/A.txt"},
      {"NoExtension", "/r/report", "/r/report.txt"},
      {"DotInFolderOnly", "/r/v1.2/report", "/r/v1.2/report.txt"},
      {"Blanks", "/r/my report 1.pdf", "/r/my report 1.txt"},
      {"Relative", "a.pdf", "a.txt"},
      {"OnlyExtension", "/r/.pdf", "/r/.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPathFor(c.pdf), c.text) << c.name;
}

TEST(TemporarySiblingTest, StaysInTheFolderAndWithinTheNameLimit) {
  EXPECT_EQ(TemporarySibling("/r/a.txt"), "/r/.a.txt.XXXXXX");
  const std::string longName(255, 'n');
  const std::string temp = TemporarySibling("/r/" + longName);
  // Searching backwards from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(temp.rfind("/r/.", 0), 0u);
  // Without the 3 characters of "/r/", the name is 1 dot + 200 kept letters + 7 for ".XXXXXX" =
  // 208.
  EXPECT_LE(temp.size() - 3, 255u);
}
