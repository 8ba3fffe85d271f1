/*
 * Puts length limits on the code page 932 conversions, and decodes bytes that are mostly UTF-8 one
 * character at a time.
 */
#include "platform/codepage.h"

namespace {
constexpr size_t kNarrowLimit = 1024;  // bytes, terminator included
constexpr size_t kWideLimit = 511;     // units that no longer fit 1024 bytes of code page 932
}  // namespace

std::optional<std::u16string> SjisToWide(std::string_view narrow) {
  if (narrow.size() >= kNarrowLimit) return std::nullopt;
  return Cp932ToUtf16(narrow).value_or(std::u16string());
}

std::optional<std::string> WideToSjis(std::u16string_view wide) {
  if (wide.size() >= kWideLimit) return std::nullopt;
  return Utf16ToCp932(wide).value_or(std::string());
}

std::u16string Utf8ToUtf16EachByteReplaced(std::string_view bytes,
                                           const std::function<std::u16string(unsigned char)>& forByte) {
  std::u16string out;
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // The length the lead byte announces; 0 for a continuation byte, which goes straight to
    // forByte.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length > 0 && at + length <= bytes.size()) {
      // When this fails, only the lead is replaced and the next byte is tried as a lead: E3 81 41
      // gives two replacements, then A.
      if (auto character = Utf8ToUtf16(bytes.substr(at, length))) {
        out += *character;
        at += length;
        continue;
      }
    }
    out += forByte(lead);
    ++at;
  }
  return out;
}
