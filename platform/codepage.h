#pragma once
// Encoding conversions at the operating-system boundary. Every conversion is
// all or nothing: input that does not convert gives no result, never a part.

#include <optional>
#include <string>
#include <string_view>

// Code page 932 (Shift_JIS as Windows has it) and UTF-16.
std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932);
std::optional<std::string> Utf16ToCp932(std::u16string_view utf16);

// UTF-16 and UTF-8, the form in which POSIX file names reach the system.
// Unpaired surrogates and invalid UTF-8 give no result.
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
