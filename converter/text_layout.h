#pragma once
// Turns the glyphs of a PDF's pages into code page 932 text lines laid out by
// position, so that the report's columns survive. Lines are glyphs that share
// a baseline, in the order of their positions; every glyph of a line is
// written once, in that order: glyphs that touch stay together, a gap as wide
// as one or more blanks of the font becomes that many blanks, a text that
// starts on the half-width grid of its font (font size / 2, counted from the
// document's leftmost glyph) starts in that column, and blank lines come back
// from the line pitch.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

struct Glyph {
  double x = 0;         // pen position of the glyph's origin
  double baseline = 0;  // y of the baseline, growing downwards
  double size = 0;      // font size in the same units
  char32_t c = 0;
  // How far the glyph moves the pen, as the PDF lays it out; 0 when not
  // known, and then taken as a fixed-pitch font would have it (a half-width
  // cell for a single-byte character, two for a double-byte one).
  double advance = 0;
  // The width of a blank in the glyph's font; 0 when the font shows none.
  double blank = 0;
};

using PageGlyphs = std::vector<Glyph>;

// The code page 932 bytes of one character: one or two bytes, or "?" for a
// character the code page cannot hold. Unicode forms that Windows writes with
// the same code page 932 bytes are folded together first.
std::string EncodeCp932Char(char32_t c);

// No report comes near this; a glyph placed far off the page or set in a
// minute font would otherwise become gigabytes of blanks.
constexpr size_t kMaxTextBytes = 32u << 20;

// Failures of the layout: the text would be longer than allowed, or the
// page's characters could not all be written once in their order (a glyph
// the PDF gives no character for, or a line whose written characters differ
// from its glyphs).
constexpr int kLayoutTooLong = -1;
constexpr int kLayoutNotReproduced = -2;

// The whole text into out: every line ends with CR LF, pages follow one
// another. Returns 0, kLayoutTooLong or kLayoutNotReproduced.
int LayOutPages(const std::vector<PageGlyphs>& pages, std::string& out, size_t maxBytes = kMaxTextBytes);

// What a page's layout depends on beyond its own glyphs: the document's
// leftmost glyph and its line pitch. A page laid out before the whole
// document is known uses what the pages so far give, which the first page
// nearly always settles; a page laid out with other values than the final
// ones is laid out again.
struct LayoutFrame {
  double left = std::numeric_limits<double>::max();
  double pitch = 0;

  bool operator==(const LayoutFrame& o) const { return left == o.left && pitch == o.pitch; }
  bool operator!=(const LayoutFrame& o) const { return !(*this == o); }
};

// Appends one page's text to out. With widen, frame first takes in what the
// page adds (a glyph further left, a tighter line step); without, the page is
// laid out in frame as it is. Returns 0, kLayoutTooLong when out would grow
// past maxBytes, or kLayoutNotReproduced.
int LayOutPage(const PageGlyphs& page, LayoutFrame& frame, bool widen, std::string& out,
               size_t maxBytes = kMaxTextBytes);

// LayOutPages for pages read one at a time by readPage (0 and the page's
// glyphs, or -1), so that only one page's glyphs are held; the same text. A
// page laid out before a later page moved the document's left edge or line
// pitch is read and laid out again. -1 when a read fails or the text would
// be longer than maxBytes; kLayoutNotReproduced as LayOutPage.
int LayOutPagesOneByOne(int pageCount, const std::function<int(int, PageGlyphs&)>& readPage, std::string& out,
                        size_t maxBytes = kMaxTextBytes);

// Memory the layout of a page takes per glyph besides the glyph, at most (a
// page whose glyphs each stand on a line of their own).
constexpr size_t kLayoutBytesPerGlyph = 80;
