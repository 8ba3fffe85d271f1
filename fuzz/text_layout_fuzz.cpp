// The converter's layout on glyphs from anywhere: any positions, sizes,
// advances and characters, including what a broken PDF can claim
// (infinities, NaN, minute or negative font sizes), on several pages and with
// small size limits. The text is CR LF lines of code page 932 characters
// without control bytes, never longer than its limit, the same whether the
// pages are laid out all at once or one by one, and holds every character of
// the glyphs once: none dropped but a bold effect's second drawing, none
// added. It fails as not reproduced only for a glyph without a character.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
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

// The characters of a text, blanks and ideographic spaces aside, and how
// often each stands in it.
std::map<std::string, int> Characters(const std::string& text) {
  std::map<std::string, int> count;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsCp932LeadByte(c) && i + 1 < text.size()) {
      if (text.compare(i, 2, "\x81\x40") != 0) ++count[text.substr(i, 2)];
      ++i;
    } else if (c != ' ' && c != '\r' && c != '\n') {
      ++count[text.substr(i, 1)];
    }
  }
  return count;
}

// Every glyph's character once in the text; only a glyph drawn over another
// of the same character (a bold effect) may be missing.
void CheckEveryCharacterOnce(const std::vector<PageGlyphs>& pages, const std::string& text) {
  std::map<std::string, int> glyphs;
  std::map<std::string, int> overstruck;
  for (const PageGlyphs& page : pages) {
    for (size_t i = 0; i < page.size(); ++i) {
      const std::string bytes = EncodeCp932Char(page[i].c);
      for (const auto& [character, n] : Characters(bytes)) {
        glyphs[character] += n;
        for (size_t j = 0; j < page.size(); ++j) {
          if (j != i && page[j].c == page[i].c &&
              !(std::abs(page[j].x - page[i].x) >= 0.1 * std::max(page[i].size, page[j].size))) {
            overstruck[character] += n;
            break;
          }
        }
      }
    }
  }
  const std::map<std::string, int> written = Characters(text);
  for (const auto& [character, n] : written) Check(n <= glyphs[character]);
  for (const auto& [character, n] : glyphs) {
    auto it = written.find(character);
    Check((it == written.end() ? 0 : it->second) >= n - overstruck[character]);
  }
}

bool HasUnnamedCharacter(const std::vector<PageGlyphs>& pages) {
  for (const PageGlyphs& page : pages) {
    for (const Glyph& g : page) {
      if (g.c == 0xFFFD) return true;
    }
  }
  return false;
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
      if (in.ConsumeBool()) {
        g.advance = Coordinate(in);
        g.blank = Coordinate(in);
      }
      page.push_back(g);
    }
  }

  std::string all;
  const int allResult = LayOutPages(pages, all, maxBytes);
  Check(allResult == 0 || allResult == kLayoutTooLong ||
        (allResult == kLayoutNotReproduced && HasUnnamedCharacter(pages)));
  if (allResult == 0) {
    Check(all.size() <= maxBytes);
    CheckText(all);
    CheckEveryCharacterOnce(pages, all);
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
              failed, maxBytes) < 0);
  }

  const std::string one = EncodeCp932Char(Character(in));
  Check(one.size() == 1 || one.size() == 2);
  CheckCharacters(one);
  Check(one.find('\r') == std::string::npos);
  return 0;
}
