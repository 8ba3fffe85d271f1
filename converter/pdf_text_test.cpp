#include "converter/pdf_text.h"

#include <gtest/gtest.h>

#include "test/pdf_fixtures.h"
#include "test/temp_dir.h"

namespace {

struct BudgetCase {
  const char* name;
  std::string pdf;
  PdfLimits limits;
  std::string error;
};

PdfLimits With(void (*change)(PdfLimits&)) {
  PdfLimits limits;
  change(limits);
  return limits;
}

// A page whose content is 4 MB of text operators, each glyph one step to the
// right of the last: its glyphs alone need more than a 2 MB memory budget.
std::string BigPagePdf() {
  std::string content = "BT /F1 10 Tf 20 100 Td ";
  while (content.size() < (4u << 20)) content += "(AB) Tj 1 0 Td ";
  content += "ET";
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>",
                   Stream(content), "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
}

// Each budget, set below what the file needs, fails the file with its own
// reason instead of giving part of the text.
TEST(ReadPdfGlyphsTest, BudgetsFailTheFile) {
  TempDir dir;
  const BudgetCase cases[] = {
      {"Pages", TextPdf(3), With([](PdfLimits& l) { l.maxPages = 2; }), "too many pages"},
      {"FileBytes", TextPdf(3), With([](PdfLimits& l) { l.maxFileBytes = 100; }), "file too large"},
      {"Memory", BigPagePdf(), With([](PdfLimits& l) {
         l.maxMemoryBytes = 2 << 20;
         // The time limit is not what this case is about: sanitizer builds on a
         // busy machine are slow, so give them plenty.
         l.timeBudget = std::chrono::seconds(600);
       }),
       "needs more memory than allowed"},
      // MuPDF's share fits; the glyphs and their layout would not.
      {"Glyphs", BigPagePdf(), With([](PdfLimits& l) {
         l.maxMemoryBytes = 85u << 20;
         l.timeBudget = std::chrono::seconds(600);
       }),
       "text too large"},
      {"Time", TextPdf(3), With([](PdfLimits& l) { l.timeBudget = std::chrono::milliseconds(0); }),
       "conversion did not finish in time"},
  };
  for (const BudgetCase& c : cases) {
    const std::string pdf = dir / (std::string(c.name) + ".pdf");
    WriteFileBytes(pdf, c.pdf);
    std::vector<PageGlyphs> pages;
    std::string error;
    EXPECT_EQ(ReadPdfGlyphs(pdf, c.limits, pages, error), -1) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(pages.empty()) << c.name;
  }
}

TEST(ReadPdfGlyphsTest, GivesPositionsOnTheBaselineFromTheTop) {
  TempDir dir;
  const std::string pdf = dir / "three.pdf";
  WriteFileBytes(pdf, TextPdf(3));
  std::vector<PageGlyphs> pages;
  std::string error;
  ASSERT_EQ(ReadPdfGlyphs(pdf, With([](PdfLimits& l) { l.maxMemoryBytes = 2 << 20; }), pages, error), 0)
      << error;
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].c, U'A');
  EXPECT_EQ(pages[0][1].c, U'B');
  EXPECT_DOUBLE_EQ(pages[0][0].size, 10);
  // Courier advances 0.6 em; the page is 200 high and the text sits at 100.
  EXPECT_NEAR(pages[0][0].x, 20, 0.01);
  EXPECT_NEAR(pages[0][1].x - pages[0][0].x, 6, 0.01);
  EXPECT_NEAR(pages[0][0].baseline, 100, 0.01);
}

}  // namespace
