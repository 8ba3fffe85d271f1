#pragma once
// Reads every glyph of a PDF with MuPDF, within budgets so that a broken or
// hostile file can neither hang the converter nor eat the machine.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "converter/text_layout.h"

struct PdfLimits {
  size_t maxFileBytes = 256u << 20;
  int maxPages = 500;
  size_t maxMemoryBytes = 1024u << 20;
  // The caller waits 10 seconds; stop well before so that nothing is left
  // half done when it gives up.
  std::chrono::milliseconds timeBudget{8000};
};

// A PDF read one page at a time, so that only one page's glyphs are held.
class PdfPages {
 public:
  explicit PdfPages(const PdfLimits& limits);
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // 0, or -1 with a short reason in error.
  int Open(const std::string& path, std::string& error);
  int pageCount() const { return m_pageCount; }
  // The glyphs of one page (0-based) in glyphs, in place of what it held. 0,
  // or -1 with a short reason in error; a page can be read more than once.
  int ReadPage(int index, PageGlyphs& glyphs, std::string& error);
  // After the pages: -1 with the reason when the file turned out damaged.
  int Finish(std::string& error);

 private:
  struct State;
  std::unique_ptr<State> m_state;
  int m_pageCount = 0;
};

// Fills pages with the glyphs of every page. Returns 0, or -1 with a short
// reason in error; on -1 pages holds nothing to be used.
int ReadPdfGlyphs(const std::string& path, const PdfLimits& limits, std::vector<PageGlyphs>& pages,
                  std::string& error);
