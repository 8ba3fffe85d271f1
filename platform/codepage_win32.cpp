/*
 * Converts between code page 932 and UTF-16 with the Windows conversion calls. Each direction runs
 * twice: the first call only measures, the second fills a string of exactly that size. Input that
 * does not convert whole gives no result.
 */
#include "platform/codepage.h"

#include <windows.h>

namespace {
constexpr UINT kShiftJis = 932;
}

std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932) {
  // The system call fails on a length of zero, so empty input is answered here.
  if (cp932.empty()) return std::u16string();
  int n = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, cp932.data(),
                              static_cast<int>(cp932.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, cp932.data(), static_cast<int>(cp932.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

std::optional<std::string> Utf16ToCp932(std::u16string_view utf16) {
  if (utf16.empty()) return std::string();
  const wchar_t* in = reinterpret_cast<const wchar_t*>(utf16.data());
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS makes a character without an exact form set usedDefault, where a
  // lookalike would otherwise slip in.
  int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, in, static_cast<int>(utf16.size()),
                              nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, in, static_cast<int>(utf16.size()), out.data(),
                      n, nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return out;
}
