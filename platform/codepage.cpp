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
