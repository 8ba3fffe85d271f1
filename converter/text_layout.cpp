#include "converter/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// False when the line does not fit in what is left of maxBytes.
bool AppendLine(const Line& line, double left, size_t maxBytes, std::string& out) {
  long cursor = 0;  // the column behind the last byte written
  long lastColumn = -1;
  char32_t lastChar = 0;
  for (const Glyph* g : line.glyphs) {
    const double cell = g->size > 0 ? g->size / 2 : 1;
    const double exact = (g->x - left) / cell;
    if (!(exact < static_cast<double>(maxBytes))) return false;
    long column = std::lround(exact);
    if (column < cursor) {
      // A glyph drawn twice over itself (a bold effect) is one character.
      if (g->c == lastChar && column == lastColumn) continue;
      column = cursor;
    }
    std::string bytes = EncodeCp932Char(g->c);
    if (static_cast<size_t>(column - cursor) + bytes.size() > maxBytes - out.size()) return false;
    out.append(static_cast<size_t>(column - cursor), ' ');
    out += bytes;
    cursor = column + static_cast<long>(bytes.size());
    lastColumn = column;
    lastChar = g->c;
  }
  if (maxBytes - out.size() < 2) return false;
  out += "\r\n";
  return true;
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

int AppendLines(const std::vector<Line>& lines, const LayoutFrame& frame, size_t maxBytes, std::string& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && frame.pitch > 0) {
      const long steps = std::min(kMaxBlankLines + 1,
                                  std::lround((lines[i].baseline - lines[i - 1].baseline) / frame.pitch));
      for (long k = 1; k < steps; ++k) {
        if (maxBytes - out.size() < 2) return -1;
        out += "\r\n";
      }
    }
    if (!AppendLine(lines[i], frame.left, maxBytes, out)) return -1;
  }
  return 0;
}

}  // namespace

int LayOutPage(const PageGlyphs& page, LayoutFrame& frame, bool widen, std::string& out, size_t maxBytes) {
  if (out.size() > maxBytes) return -1;
  const std::vector<Line> lines = GroupLines(page);
  if (widen) Widen(frame, page, lines);
  return AppendLines(lines, frame, maxBytes, out);
}

int LayOutPages(const std::vector<PageGlyphs>& pages, std::string& out, size_t maxBytes) {
  out.clear();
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
    if (AppendLines(lines, frame, maxBytes, out) != 0) return -1;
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
    if (LayOutPage(glyphs, frame, true, out, maxBytes) != 0) return -1;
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
    if (LayOutPage(glyphs, frame, false, head, maxBytes - kept) != 0) return -1;
  }
  out.replace(0, ends[redo - 1], head);
  return 0;
}
