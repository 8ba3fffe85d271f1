/*
 * Runs one table of names through the drop rule and the folder rule, the latter in both its UTF-16
 * and UTF-8 forms, which must agree.
 */
#include "text/file_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Widens char by char, which is right for ASCII only.
std::u16string U16(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

TEST(FileKindTest, ADropAndAFolderTakeAPdfEachByItsOwnRule) {
  struct Case {
    const char* name;
    bool dropped;  // EndsInPdf: the last three letters, as the dialog takes a drop
    bool inFolder;  // IsPdfName: ".pdf" with a name before it
  } cases[] = {
      {"a.pdf", true, true},          {"B.PDF", true, true},      {"c.Pdf", true, true},
      {".pdf", true, false},          {"pdf", true, false},       {"epdf", true, false},
      {"d.pdf.part", false, false},   {"f.txt", false, false},    {"", false, false},
      {"/r/g.pdf", true, true},       {"C:\\r\\h.PDF", true, true}, {"/r/x.pdf/.pdf", true, false},
  };
  // "/r/x.pdf/.pdf" passes as a drop but not in a folder, since its last part has nothing before
  // the dot.
  for (const Case& c : cases) {
    EXPECT_EQ(EndsInPdf(U16(c.name)), c.dropped) << c.name;
    EXPECT_EQ(IsPdfName(U16(c.name)), c.inFolder) << c.name;
    EXPECT_EQ(IsPdfName(std::string_view(c.name)), c.inFolder) << c.name;
  }
}

}  // namespace
