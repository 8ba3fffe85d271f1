#include "converter/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "platform/codepage.h"

namespace {

// Glyphs whose baselines lie closer than this share a line; it keeps a raised
// or lowered glyph on its line without merging two lines set at the usual
// pitch of at least one font size.
constexpr double kBaselineTolerance = 0.5;  // of the larger font size
// Gaps between lines smaller than this are not taken as the line pitch.
constexpr double kMinPitch = 0.9;  // of the larger font size
// No gap becomes more blank lines than this, whatever a broken file claims.
constexpr long kMaxBlankLines = 100;

struct Line {
  double baseline;
  double size;  // the largest font size on the line
  std::vector<const Glyph*> glyphs;
};

std::vector<Line> GroupLines(const PageGlyphs& page) {
  std::vector<const Glyph*> sorted;
  sorted.reserve(page.size());
  for (const Glyph& g : page) sorted.push_back(&g);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Glyph* a, const Glyph* b) { return a->baseline < b->baseline; });
  std::vector<Line> lines;
  for (const Glyph* g : sorted) {
    if (!lines.empty()) {
      Line& last = lines.back();
      if (g->baseline - last.baseline <= kBaselineTolerance * std::max(last.size, g->size)) {
        last.glyphs.push_back(g);
        last.size = std::max(last.size, g->size);
        continue;
      }
    }
    lines.push_back(Line{g->baseline, g->size, {g}});
  }
  for (Line& line : lines) {
    std::stable_sort(line.glyphs.begin(), line.glyphs.end(),
                     [](const Glyph* a, const Glyph* b) { return a->x < b->x; });
  }
  return lines;
}

// A glyph drawn again within this much of itself (a bold effect) is one
// character.
constexpr double kOverstrike = 0.1;  // of the font size
// A gap narrower than this is no blank: glyphs set a little apart (the
// spacing between Latin and Japanese text that office programs add, rounding)
// still touch.
constexpr double kTouch = 0.5;  // of a blank
// A text that starts this close to the half-width grid was placed on it.
constexpr double kOnGrid = 0.1;  // of a cell
// How far a gap may be off one full width and still stand for an
// ideographic space.
constexpr double kFullWidthSlack = 0.15;  // of the font size

double Cell(const Glyph& g) { return g.size > 0 ? g.size / 2 : 1; }

double Advance(const Glyph& g, size_t bytes) {
  if (g.advance > 0) return g.advance;
  return static_cast<double>(bytes) * Cell(g);
}

// The blank between two glyphs is measured in the font of either, as one
// of them shows it; a font that shows none is taken as fixed-pitch.
double BlankBetween(const Glyph& before, const Glyph& after) {
  if (before.blank > 0) return before.blank;
  if (after.blank > 0) return after.blank;
  return Cell(after);
}

constexpr std::string_view kIdeographicSpace = "\x81\x40";

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// What the check of a line compares: its characters without blanks (the
// layout makes blanks, and ideographic spaces, of gaps).
void AppendNonBlank(std::string_view bytes, std::string& out) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) {
      if (bytes.substr(i, 2) != kIdeographicSpace) out.append(bytes.substr(i, 2));
      ++i;
    } else if (bytes[i] != ' ') {
      out += bytes[i];
    }
  }
}

// A blank drawn one full width wide beside a double-byte character is an
// ideographic space that the producer drew with a Latin font's blank (office
// programs do that); it is written as the ideographic space it stands for.
bool IsWideBlank(const std::vector<const Glyph*>& glyphs, const std::vector<std::string>& bytes, size_t i) {
  if (glyphs[i]->c != U' ' || i + 1 >= glyphs.size()) return false;
  const Glyph& g = *glyphs[i];
  const double step = glyphs[i + 1]->x - g.x;
  if (std::abs(step - g.size) > kFullWidthSlack * g.size) return false;
  return bytes[i + 1].size() == 2 || (i > 0 && bytes[i - 1].size() == 2);
}

// 0, kLayoutTooLong when the line does not fit in what is left of maxBytes,
// or kLayoutNotReproduced when its characters could not all be written once
// and in order.
int AppendLine(const Line& line, double left, size_t maxBytes, std::string& out) {
  // The line's characters: its glyphs, a bold effect's second drawing aside.
  std::vector<const Glyph*> glyphs;
  glyphs.reserve(line.glyphs.size());
  std::string expected;  // what the written line must hold, blanks aside
  for (const Glyph* g : line.glyphs) {
    if (!glyphs.empty()) {
      const Glyph& last = *glyphs.back();
      if (g->c == last.c && std::abs(g->x - last.x) < kOverstrike * std::max(g->size, last.size)) continue;
    }
    glyphs.push_back(g);
  }
  std::vector<std::string> bytesOf;
  bytesOf.reserve(glyphs.size());
  for (const Glyph* g : glyphs) bytesOf.push_back(EncodeCp932Char(g->c));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (IsWideBlank(glyphs, bytesOf, i)) bytesOf[i] = kIdeographicSpace;
    AppendNonBlank(bytesOf[i], expected);
  }
  const size_t lineStart = out.size();
  long cursor = 0;  // the column behind the last byte written
  const Glyph* last = nullptr;
  double lastEnd = -std::numeric_limits<double>::infinity();  // where the glyphs so far end on the page
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph* g = glyphs[i];
    const std::string& bytes = bytesOf[i];
    const double exact = (g->x - left) / Cell(*g);
    if (!(std::abs(exact) < static_cast<double>(maxBytes))) return kLayoutTooLong;
    long column = cursor;
    if (last == nullptr) {
      column = std::max(0L, std::lround(exact));
    } else {
      const double blanks = (g->x - lastEnd) / BlankBetween(*last, *g);
      if (!(blanks < static_cast<double>(maxBytes))) return kLayoutTooLong;
      if (blanks >= kTouch) {
        column = cursor + std::max(1L, std::lround(blanks));
        // A column stays a column: a text placed on the grid starts where
        // the grid puts it, whether the proportional text before it took
        // fewer bytes than its width or more, as long as a blank is left.
        const long grid = std::lround(exact);
        if (std::abs(exact - static_cast<double>(grid)) < kOnGrid && grid > cursor) column = grid;
      }
    }
    if (static_cast<size_t>(column - cursor) + bytes.size() > maxBytes - out.size()) return kLayoutTooLong;
    out.append(static_cast<size_t>(column - cursor), ' ');
    out += bytes;
    cursor = column + static_cast<long>(bytes.size());
    // A wide blank reaches to the glyph after it; a glyph set over the end
    // of a wider one does not pull the end back.
    const bool wideBlank = g->c == U' ' && bytes == kIdeographicSpace;
    lastEnd = std::max(lastEnd, wideBlank ? glyphs[i + 1]->x : g->x + Advance(*g, bytes.size()));
    last = g;
  }
  // Every character of the line once, in its order: what was written, its
  // blanks aside, must be exactly the line's characters.
  std::string written;
  AppendNonBlank(std::string_view(out).substr(lineStart), written);
  if (written != expected) return kLayoutNotReproduced;
  if (maxBytes - out.size() < 2) return kLayoutTooLong;
  out += "\r\n";
  return 0;
}

}  // namespace

std::string EncodeCp932Char(char32_t c) {
  if (c <= 0xFFFF) c = Cp932Form(static_cast<char16_t>(c));
  // Control characters would break the line and column structure.
  if (c < 0x20 || c == 0x7F) return " ";
  if (c < 0x7F) return std::string(1, static_cast<char>(c));
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return "?";
  static std::unordered_map<char32_t, std::string> cache;
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  std::u16string wide(1, static_cast<char16_t>(c));
  std::optional<std::string> bytes = Utf16ToCp932(wide);
  std::string result = (bytes && !bytes->empty() && bytes->size() <= 2) ? *bytes : "?";
  cache.emplace(c, result);
  return result;
}

namespace {

// Takes in the page's glyphs and line steps, with the same rules whether the
// pages come one by one or all at once.
void Widen(LayoutFrame& frame, const PageGlyphs& page, const std::vector<Line>& lines) {
  for (const Glyph& g : page) frame.left = std::min(frame.left, g.x);
  // Gaps tighter than a font size are not line steps.
  for (size_t i = 1; i < lines.size(); ++i) {
    const double gap = lines[i].baseline - lines[i - 1].baseline;
    if (gap < kMinPitch * std::max(lines[i].size, lines[i - 1].size)) continue;
    if (frame.pitch == 0 || gap < frame.pitch) frame.pitch = gap;
  }
}

// A character the PDF cannot name would be a guess in the text. Such a glyph
// anywhere fails the document as not reproduced, before any other failure,
// so that the failure does not depend on how far the layout got.
bool HasUnnamedGlyph(const PageGlyphs& page) {
  return std::any_of(page.begin(), page.end(), [](const Glyph& g) { return g.c == 0xFFFD; });
}

int AppendLines(const std::vector<Line>& lines, const LayoutFrame& frame, size_t maxBytes, std::string& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && frame.pitch > 0) {
      const long steps = std::min(kMaxBlankLines + 1,
                                  std::lround((lines[i].baseline - lines[i - 1].baseline) / frame.pitch));
      for (long k = 1; k < steps; ++k) {
        if (maxBytes - out.size() < 2) return kLayoutTooLong;
        out += "\r\n";
      }
    }
    if (const int status = AppendLine(lines[i], frame.left, maxBytes, out); status != 0) return status;
  }
  return 0;
}

}  // namespace

int LayOutPage(const PageGlyphs& page, LayoutFrame& frame, bool widen, std::string& out, size_t maxBytes) {
  if (HasUnnamedGlyph(page)) return kLayoutNotReproduced;
  if (out.size() > maxBytes) return kLayoutTooLong;
  const std::vector<Line> lines = GroupLines(page);
  if (widen) Widen(frame, page, lines);
  return AppendLines(lines, frame, maxBytes, out);
}

int LayOutPages(const std::vector<PageGlyphs>& pages, std::string& out, size_t maxBytes) {
  out.clear();
  if (std::any_of(pages.begin(), pages.end(), HasUnnamedGlyph)) return kLayoutNotReproduced;
  // The left edge and the line pitch are the document's: the leftmost glyph
  // anywhere, and the smallest line step anywhere, so that a page set with
  // blank lines throughout still shows them.
  LayoutFrame frame;
  std::vector<std::vector<Line>> pageLines;
  pageLines.reserve(pages.size());
  for (const PageGlyphs& page : pages) {
    pageLines.push_back(GroupLines(page));
    Widen(frame, page, pageLines.back());
  }
  for (const std::vector<Line>& lines : pageLines) {
    if (const int status = AppendLines(lines, frame, maxBytes, out); status != 0) return status;
  }
  return 0;
}

int LayOutPagesOneByOne(int pageCount, const std::function<int(int, PageGlyphs&)>& readPage, std::string& out,
                        size_t maxBytes) {
  out.clear();
  LayoutFrame frame;
  std::vector<LayoutFrame> frames;  // the frame each page was laid out in
  std::vector<size_t> ends;         // where each page's text ends
  PageGlyphs glyphs;
  for (int i = 0; i < pageCount; ++i) {
    if (readPage(i, glyphs) != 0) return -1;
    if (const int status = LayOutPage(glyphs, frame, true, out, maxBytes); status != 0) {
      // A text too long in the frame so far is too long in the document's
      // too, unless a later page names a character it cannot: that failure
      // comes first, as it does for the pages laid out all at once.
      if (status != kLayoutTooLong) return status;
      for (int j = i + 1; j < pageCount; ++j) {
        if (readPage(j, glyphs) != 0) return -1;
        if (HasUnnamedGlyph(glyphs)) return kLayoutNotReproduced;
      }
      return status;
    }
    frames.push_back(frame);
    ends.push_back(out.size());
  }
  // Pages laid out in an earlier frame than the document's final one.
  size_t redo = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i] != frame) redo = i + 1;
  }
  if (redo == 0) return 0;
  const size_t kept = out.size() - ends[redo - 1];
  std::string head;
  for (size_t i = 0; i < redo; ++i) {
    if (readPage(static_cast<int>(i), glyphs) != 0) return -1;
    if (const int status = LayOutPage(glyphs, frame, false, head, maxBytes - kept); status != 0) return status;
  }
  out.replace(0, ends[redo - 1], head);
  return 0;
}
