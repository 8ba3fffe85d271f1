#include "converter/text_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Glyphs of a 10-point font: a half-width cell is 5 units wide.
Glyph At(double column, double baseline, char32_t c, double size = 10) {
  return Glyph{100 + column * size / 2, baseline, size, c};
}

// A run of proportional glyphs from x (units from the left edge 100), each
// advance wide, in a 10-point font whose blank is blank wide.
PageGlyphs Run(double x, double baseline, std::u32string_view text, double advance, double blank) {
  PageGlyphs glyphs;
  for (char32_t c : text) {
    glyphs.push_back(Glyph{100 + x, baseline, 10, c, advance, blank});
    x += advance;
  }
  return glyphs;
}

// The glyphs of several runs on one page.
PageGlyphs operator+(PageGlyphs a, const PageGlyphs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct LayoutCase {
  const char* name;
  std::vector<PageGlyphs> pages;
  std::string expected;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// The pages handed over one at a time, as the converter reads them.
int OneByOne(const std::vector<PageGlyphs>& pages, std::string& text, int& reads, size_t maxBytes = kMaxTextBytes) {
  reads = 0;
  return LayOutPagesOneByOne(
      static_cast<int>(pages.size()),
      [&](int i, PageGlyphs& glyphs) {
        ++reads;
        glyphs = pages[static_cast<size_t>(i)];
        return 0;
      },
      text, maxBytes);
}

TEST_P(LayoutTest, GivesExactBytes) {
  std::string text;
  EXPECT_EQ(LayOutPages(GetParam().pages, text), 0);
  EXPECT_EQ(text, GetParam().expected);
  int reads = 0;
  std::string oneByOne = "left over";
  EXPECT_EQ(OneByOne(GetParam().pages, oneByOne, reads), 0);
  EXPECT_EQ(oneByOne, GetParam().expected);
}

const LayoutCase kLayoutCases[] = {
    {"FullWidthTakesTwoColumns",
     {{At(0, 20, U'測'), At(2, 20, U'定'), At(4, 20, U'A')}},
     "\x91\xAA\x92\xE8" "A\r\n"},
    {"GapsBecomeBlanks", {{At(0, 20, U'A'), At(5, 20, U'B')}}, "A    B\r\n"},
    {"HalfWidthKatakanaTakesOneColumn",
     {{At(0, 20, U'ｾ'), At(1, 20, U'ｼ'), At(3, 20, U'X')}},
     "\xBE\xBC X\r\n"},
    {"IdeographicSpaceKeepsItsBytes",
     {{At(0, 20, U'\u3000'), At(2, 20, U'A'), At(3, 20, U'\u3000'), At(5, 20, U'B')}},
     "\x81\x40" "A\x81\x40" "B\r\n"},
    {"DrawnBlanksAndGapsAgree",
     {{At(0, 20, U'A'), At(1, 20, U' '), At(4, 20, U'B')}},
     "A   B\r\n"},
    // The left edge is the leftmost glyph of the whole document, so a page
    // that holds only indented lines keeps their indentation.
    {"IndentFromDocumentLeftEdge",
     {{At(0, 20, U'A')}, {At(4, 20, U'I'), At(5, 20, U'-')}},
     "A\r\n    I-\r\n"},
    {"GlyphsOutOfOrderAreSortedByPosition",
     {{At(2, 20, U'C'), At(0, 20, U'A'), At(1, 20, U'B')}},
     "ABC\r\n"},
    // A glyph raised by a third of the size stays on its line.
    {"RaisedGlyphStaysOnItsLine",
     {{At(0, 20, U'm'), At(1, 16.7, U'3'), At(0, 34, U'x')}},
     "m3\r\nx\r\n"},
    // A bold effect draws the same glyph twice, slightly shifted.
    {"OverstruckGlyphCountsOnce",
     {{At(0, 20, U'A'), At(0.1, 20, U'A'), At(1, 20, U'B')}},
     "AB\r\n"},
    // Rounding must never let a glyph overwrite its neighbour.
    {"CrowdedGlyphsKeepTheirOrder",
     {{At(0, 20, U'A'), At(0.4, 20, U'B'), At(1.2, 20, U'C')}},
     "ABC\r\n"},
    {"LargerFontMeasuresInItsOwnCells",
     {{At(0, 20, U'T', 20), At(1, 20, U'i', 20), At(0, 48, U'a')}},
     "Ti\r\na\r\n"},
    // Pitch 14: a double step is one blank line, a triple step two.
    {"BlankLinesFromThePitch",
     {{At(0, 20, U'a'), At(0, 34, U'b'), At(0, 62, U'c'), At(0, 104, U'd')}},
     "a\r\nb\r\n\r\nc\r\n\r\n\r\nd\r\n"},
    // The pitch is found on the first page and used on the second, where
    // every line is followed by a blank one.
    {"PitchIsDocumentWide",
     {{At(0, 20, U'a'), At(0, 34, U'b')}, {At(0, 20, U'c'), At(0, 48, U'd'), At(0, 76, U'e')}},
     "a\r\nb\r\nc\r\n\r\nd\r\n\r\ne\r\n"},
    {"UnencodableCharacterIsOneQuestionMarkAndKeepsColumns",
     {{At(0, 20, U'\U00020BB7'), At(2, 20, U'A'), At(3, 20, U'\u00E9'), At(4, 20, U'B')}},
     "? A?B\r\n"},
    {"EmptyDocument", {{}, {}}, ""},
    // Proportional text: each glyph's own advance, the blank as its font
    // draws one. Narrow glyphs that share a half-width cell are neither
    // dropped nor taken for a bold effect; wide ones are not split apart.
    {"NarrowGlyphsThatTouchStayTogether",
     {Run(0, 20, U"Marinelli 1l", 2.8, 2.5) + Run(0, 34, U"600", 5.6, 2.5)},
     "Marinelli 1l\r\n600\r\n"},
    {"WideGlyphsThatTouchStayTogether", {Run(0, 20, U"120408-01", 6.4, 2.5)}, "120408-01\r\n"},
    {"GapsCountBlanksOfTheFont",
     {Run(0, 20, U"A", 6, 2.5) + Run(6 + 2.5 * 3, 20, U"B", 6, 2.5)},
     "A   B\r\n"},
    // Runs placed at the columns of a fixed-pitch layout in a proportional
    // font start in their columns, whatever the text before them took.
    {"RunsOnTheGridKeepTheirColumns",
     {Run(0, 20, U"Cs-137", 6.4, 2.5) + Run(18 * 5, 20, U"0.52", 5.6, 2.5) + Run(4 * 5, 34, U"I", 2.8, 2.5)},
     "Cs-137            0.52\r\n    I\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& row) { return row.param.name; });

// "A    B" CR LF, "a" CR LF, a blank line, "c" CR LF: 16 bytes.
TEST(LayOutPagesTest, TextLongerThanTheLimitFails) {
  const std::vector<PageGlyphs> pages = {
      {At(0, 20, U'A'), At(5, 20, U'B'), At(0, 34, U'a'), At(0, 62, U'c')}};
  const struct {
    const char* name;
    std::vector<PageGlyphs> pages;
    size_t maxBytes;
    int result;
  } cases[] = {
      {"JustFits", pages, 16, 0},
      {"LastLineEndTooMuch", pages, 15, -1},
      {"BlankLineTooMuch", pages, 12, -1},
      {"GapTooWide", pages, 5, -1},
      {"GlyphFarOff", {{At(0, 20, U'A'), At(1e12, 20, U'B')}}, kMaxTextBytes, -1},
      {"MinuteFont", {{At(0, 20, U'A'), Glyph{200, 20, 1e-9, U'B'}}}, kMaxTextBytes, -1},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(LayOutPages(c.pages, text, c.maxBytes), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(text, "A    B\r\na\r\n\r\nc\r\n") << c.name;
    }
  }
}

struct EncodeCase {
  const char* name;
  char32_t c;
  std::string bytes;
};

// A glyph the PDF names no character for, and a line whose glyphs could not
// all be written, fail the text rather than give a guess.
TEST(LayOutPagesTest, ACharacterThatCannotBeWrittenFailsTheText) {
  std::string text;
  EXPECT_EQ(LayOutPages({{At(0, 20, U'6'), At(1, 20, U'\uFFFD'), At(2, 20, U'0')}}, text), kLayoutNotReproduced);
  int reads = 0;
  EXPECT_EQ(OneByOne({{At(0, 20, U'A')}, {At(0, 20, U'\uFFFD')}}, text, reads), kLayoutNotReproduced);
  // Page 1 fits in the frame it gives itself but is too long once page 2
  // moves the left edge far out; page 2 names no character. Both ways give
  // the same failure, whichever they come upon first.
  const std::vector<PageGlyphs> farOut = {{At(0, 20, U'A')}, {Glyph{-1e300, 20, 10, U'\uFFFD'}}};
  EXPECT_EQ(LayOutPages(farOut, text), kLayoutNotReproduced);
  EXPECT_EQ(OneByOne(farOut, text, reads), kLayoutNotReproduced);
  const std::vector<PageGlyphs> tooLong = {{At(0, 20, U'A')}, {Glyph{-1e300, 20, 10, U'B'}}};
  EXPECT_EQ(LayOutPages(tooLong, text), kLayoutTooLong);
  EXPECT_EQ(OneByOne(tooLong, text, reads), kLayoutTooLong);
}

TEST(EncodeCp932CharTest, FoldsVariantsAndReplacesTheRest) {
  const EncodeCase cases[] = {
      {"WaveDash", 0x301C, "\x81\x60"},
      {"FullWidthTilde", 0xFF5E, "\x81\x60"},
      {"MinusSign", 0x2212, "\x81\x7C"},
      {"FullWidthHyphenMinus", 0xFF0D, "\x81\x7C"},
      {"DoubleVerticalLine", 0x2016, "\x81\x61"},
      {"ParallelTo", 0x2225, "\x81\x61"},
      {"Cent", 0x00A2, "\x81\x91"},
      {"FullWidthCent", 0xFFE0, "\x81\x91"},
      {"Pound", 0x00A3, "\x81\x92"},
      {"FullWidthPound", 0xFFE1, "\x81\x92"},
      {"Not", 0x00AC, "\x81\xCA"},
      {"FullWidthNot", 0xFFE2, "\x81\xCA"},
      {"EmDash", 0x2014, "\x81\x5C"},
      {"PlusMinus", 0x00B1, "\x81\x7D"},
      {"IdeographicSpace", 0x3000, "\x81\x40"},
      {"HalfWidthKatakana", 0xFF71, "\xB1"},
      {"Tab", 0x09, " "},
      {"EAcute", 0x00E9, "?"},
      {"Supplementary", 0x20BB7, "?"},
      {"LoneSurrogate", 0xD800, "?"},
  };
  for (const EncodeCase& c : cases) EXPECT_EQ(EncodeCp932Char(c.c), c.bytes) << c.name;
}

}  // namespace

// Page by page gives the text of all pages at once, also when a later page
// moves the left edge or tightens the line pitch; only the pages laid out
// before such a page are read twice.
TEST(LayoutOneByOneTest, MatchesTheWholeDocument) {
  std::mt19937 random(5);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<PageGlyphs> pages(static_cast<size_t>(1 + below(6)));
    for (PageGlyphs& page : pages) {
      const double size = below(3) == 0 ? 8 : 10;
      const double pitch = size * (1 + below(3) * 0.5);
      const double margin = 50 + below(4) * 7.5;
      double baseline = 40;
      for (int line = below(8); line > 0; --line) {
        baseline += pitch * (1 + below(3));
        for (int col = 0; col < 6; ++col) {
          if (below(3) == 0) continue;
          page.push_back(Glyph{margin + col * size * (1 + below(2)), baseline, size,
                               static_cast<char32_t>(below(4) == 0 ? U'測' : U'a' + below(26))});
        }
      }
    }
    std::string whole, oneByOne;
    ASSERT_EQ(LayOutPages(pages, whole), 0);
    int reads = 0;
    ASSERT_EQ(OneByOne(pages, oneByOne, reads), 0);
    EXPECT_EQ(oneByOne, whole);
    EXPECT_GE(reads, static_cast<int>(pages.size()));
    EXPECT_LT(reads, 2 * static_cast<int>(pages.size()));
  }
}

TEST(LayoutOneByOneTest, ReadsEachPageOnceWhenTheFirstSettlesTheFrame) {
  std::vector<PageGlyphs> pages = {{At(0, 20, U'A'), At(0, 30, U'B')}, {At(2, 20, U'C')}, {At(1, 40, U'D')}};
  std::string text;
  int reads = 0;
  ASSERT_EQ(OneByOne(pages, text, reads), 0);
  EXPECT_EQ(reads, 3);
  // A last page further left sends every page back.
  pages.push_back({At(-1, 20, U'E')});
  ASSERT_EQ(OneByOne(pages, text, reads), 0);
  EXPECT_EQ(reads, 7);
  std::string whole;
  ASSERT_EQ(LayOutPages(pages, whole), 0);
  EXPECT_EQ(text, whole);
}

TEST(LayoutOneByOneTest, FailsOnAFailedReadOrATextTooLong) {
  const std::vector<PageGlyphs> pages = {{At(0, 20, U'A')}, {At(0, 20, U'B')}};
  std::string text;
  int reads = 0;
  EXPECT_EQ(OneByOne(pages, text, reads, 6), 0);
  EXPECT_EQ(text, "A\r\nB\r\n");
  EXPECT_EQ(OneByOne(pages, text, reads, 5), -1);
  EXPECT_EQ(LayOutPagesOneByOne(
                2, [](int i, PageGlyphs& glyphs) { return i == 1 ? -1 : (glyphs = {At(0, 20, U'A')}, 0); }, text),
            -1);
}
