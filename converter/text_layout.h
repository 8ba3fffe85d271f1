#pragma once
// Turns the glyphs of a PDF's pages into code page 932 text lines laid out by
// position, so that the report's columns survive: a glyph's byte column is its
// distance from the left edge of the document's text in half-width cells of
// its own font (font size / 2), lines are glyphs that share a baseline, and
// blank lines come back from the line pitch.

#include <cstddef>
#include <string>
#include <vector>

struct Glyph {
  double x = 0;         // pen position of the glyph's origin
  double baseline = 0;  // y of the baseline, growing downwards
  double size = 0;      // font size in the same units
  char32_t c = 0;
};

using PageGlyphs = std::vector<Glyph>;

// The code page 932 bytes of one character: one or two bytes, or "?" for a
// character the code page cannot hold. Unicode forms that Windows writes with
// the same code page 932 bytes are folded together first.
std::string EncodeCp932Char(char32_t c);

// No report comes near this; a glyph placed far off the page or set in a
// minute font would otherwise become gigabytes of blanks.
constexpr size_t kMaxTextBytes = 32u << 20;

// The whole text into out: every line ends with CR LF, pages follow one
// another. Returns 0, or -1 when the text would be longer than maxBytes.
int LayOutPages(const std::vector<PageGlyphs>& pages, std::string& out, size_t maxBytes = kMaxTextBytes);
