// The converter's layout on glyphs from anywhere: any positions, sizes and
// characters, including what a broken PDF can claim (infinities, NaN, minute
// or negative font sizes), on several pages and with small size limits. The
// text is CR LF lines of code page 932 characters without control bytes,
// never longer than its limit, and the same whether the pages are laid out
// all at once or one by one.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/text_layout.h"
#include "fuzz/fuzz_support.h"
#include "text/fixed_text.h"

namespace {

// Mostly the small whole and half numbers a report's layout has, sometimes
// any double at all.
double Coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: {
      uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      static_assert(sizeof d == sizeof bits);
      __builtin_memcpy(&d, &bits, sizeof d);
      return d;
    }
    default: return in.ConsumeIntegralInRange<int>(-2000, 2000) / 2.0;
  }
}

char32_t Character(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<char32_t>(0, 0x7F);
    case 1: return in.ConsumeIntegralInRange<char32_t>(0x3000, 0x30FF);  // kana and CJK punctuation
    case 2: return in.ConsumeIntegralInRange<char32_t>(0xFF00, 0xFFFF);  // full- and half-width forms
    default: return in.ConsumeIntegral<char32_t>();
  }
}

// No control byte but CR LF, and only whole code page 932 characters.
void CheckCharacters(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      Check(i + 1 < text.size() && text[i + 1] == '\n');
      i += 2;
      continue;
    }
    Check(c >= 0x20 && c != 0x7F);
    if (IsCp932LeadByte(c)) {
      Check(i + 1 < text.size());
      const auto t = static_cast<unsigned char>(text[i + 1]);
      Check(t >= 0x40 && t <= 0xFC && t != 0x7F);
      i += 2;
    } else {
      ++i;
    }
  }
}

// Lines that each end with CR LF, of whole characters.
void CheckText(const std::string& text) {
  CheckCharacters(text);
  Check(text.empty() || (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const size_t maxBytes = in.ConsumeBool() ? kMaxTextBytes : in.ConsumeIntegralInRange<size_t>(0, 4096);
  std::vector<PageGlyphs> pages(in.ConsumeIntegralInRange<size_t>(0, 4));
  for (PageGlyphs& page : pages) {
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 64);
    for (size_t k = 0; k < count && in.remaining_bytes() > 0; ++k) {
      Glyph g;
      g.x = Coordinate(in);
      g.baseline = Coordinate(in);
      g.size = in.ConsumeBool() ? 10.0 : Coordinate(in);
      g.c = Character(in);
      page.push_back(g);
    }
  }

  std::string all;
  const int allResult = LayOutPages(pages, all, maxBytes);
  Check(allResult == 0 || allResult == -1);
  if (allResult == 0) {
    Check(all.size() <= maxBytes);
    CheckText(all);
  }

  std::string oneByOne = "left over from before";
  int reads = 0;
  const int oneResult = LayOutPagesOneByOne(
      static_cast<int>(pages.size()),
      [&](int i, PageGlyphs& glyphs) {
        ++reads;
        glyphs = pages[static_cast<size_t>(i)];
        return 0;
      },
      oneByOne, maxBytes);
  Check(reads <= 2 * static_cast<int>(pages.size()));
  if (oneResult == 0) {
    Check(oneByOne.size() <= maxBytes);
    CheckText(oneByOne);
  }
  // Without a limit in reach the two ways give the same text.
  if (maxBytes == kMaxTextBytes) Check(oneResult == allResult);
  if (allResult == 0 && oneResult == 0) Check(oneByOne == all);

  // A page that cannot be read fails the whole text.
  if (!pages.empty()) {
    std::string failed;
    Check(LayOutPagesOneByOne(
              static_cast<int>(pages.size()),
              [&](int i, PageGlyphs& glyphs) {
                glyphs = pages[static_cast<size_t>(i)];
                return i + 1 == static_cast<int>(pages.size()) ? -1 : 0;
              },
              failed, maxBytes) == -1);
  }

  const std::string one = EncodeCp932Char(Character(in));
  Check(one.size() == 1 || one.size() == 2);
  CheckCharacters(one);
  Check(one.find('\r') == std::string::npos);
  return 0;
}
