#pragma once
// Reads every glyph of a PDF with MuPDF, within budgets so that a broken or
// hostile file can neither hang the converter nor eat the machine.

#include <chrono>
#include <cstddef>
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

// Fills pages with the glyphs of every page. Returns 0, or -1 with a short
// reason in error; on -1 pages holds nothing to be used.
int ReadPdfGlyphs(const std::string& path, const PdfLimits& limits, std::vector<PageGlyphs>& pages,
                  std::string& error);
