/*
 * Converts between UTF-16 and UTF-8 strictly, one code point at a time: malformed input gives no
 * result, not a partial or repaired one. Empty input gives an empty text, which is a result. For
 * code page 932, single units are first swapped for the forms in a small table, and Utf16ToCp932
 * then does the conversion and decides whether it succeeds.
 */
#include "platform/codepage.h"

std::optional<std::string> Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  // A unit needs at most three bytes, and a surrogate pair four for its two units, so this is
  // always enough.
  out.reserve(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return std::nullopt;
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      return std::nullopt;
    }
    // Must come before the loop below, which would otherwise read past the end of a sequence that
    // is cut off.
    if (i + len > in.size()) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (t & 0x3F);
    }
    // Smallest code point for each length, indexed by len: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

char16_t Cp932Form(char16_t c) {
  switch (c) {
    case 0x301C: return 0xFF5E;  // wave dash -> full-width tilde
    case 0x2212: return 0xFF0D;  // minus sign -> full-width hyphen-minus
    case 0x2016: return 0x2225;  // double vertical line -> parallel to
    case 0x00A2: return 0xFFE0;  // cent sign
    case 0x00A3: return 0xFFE1;  // pound sign
    case 0x00AC: return 0xFFE2;  // not sign
    case 0x2014: return 0x2015;  // em dash -> horizontal bar
    default: return c;
  }
}

std::optional<std::string> Utf16ToCp932Folded(std::u16string_view utf16) {
  std::u16string folded(utf16);
  // One unit replaces one unit, so the length stays the same.
  for (char16_t& c : folded) c = Cp932Form(c);
  return Utf16ToCp932(folded);
}
