// Lays out arbitrary glyphs, as pages read whole and one by one, and checks
// that both give the same text of whole CR LF lines within the size limit.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converter/text_layout.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Small limits keep every input fast; a glyph far off the page must be
// refused, not laid out as megabytes of blanks.
constexpr size_t kLimit = 256 * 1024;

// 12 bytes a glyph: x, baseline and size as 16-bit fixed-point numbers with a
// scale byte, and a character; a zero byte in the scale starts a new page.
std::vector<PageGlyphs> Pages(const uint8_t* data, size_t size) {
  std::vector<PageGlyphs> pages(1);
  for (size_t i = 0; i + 12 <= size && pages.size() < 16; i += 12) {
    const uint8_t* g = data + i;
    auto number = [&](int at) {
      const int16_t raw = static_cast<int16_t>(g[at] | g[at + 1] << 8);
      return raw / 16.0;
    };
    if (g[6] == 0) {
      pages.emplace_back();
      continue;
    }
    Glyph glyph;
    glyph.x = number(0);
    glyph.baseline = number(2);
    glyph.size = number(4) / (g[6] & 0x0F ? (g[6] & 0x0F) : 1);
    std::memcpy(&glyph.c, g + 8, 4);
    glyph.c &= 0x1FFFFF;
    pages.back().push_back(glyph);
  }
  return pages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<PageGlyphs> pages = Pages(data, size);
  std::string whole;
  const int wholeResult = LayOutPages(pages, whole, kLimit);
  std::string oneByOne;
  const int oneResult = LayOutPagesOneByOne(
      static_cast<int>(pages.size()),
      [&](int index, PageGlyphs& page) {
        page = pages[static_cast<size_t>(index)];
        return 0;
      },
      oneByOne, kLimit);
  Check(wholeResult == oneResult);
  if (wholeResult == 0) {
    Check(whole == oneByOne);
    Check(whole.size() <= kLimit);
    Check(whole.empty() || (whole.size() >= 2 && whole.compare(whole.size() - 2, 2, "\r\n") == 0));
  }
  for (const PageGlyphs& page : pages) {
    for (const Glyph& g : page) {
      const std::string bytes = EncodeCp932Char(g.c);
      Check(bytes.size() == 1 || bytes.size() == 2);
    }
  }
  return 0;
}
