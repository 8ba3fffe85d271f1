#pragma once
// Encoding conversions at the operating-system boundary. Every conversion is
// all or nothing: input that does not convert gives no result, never a part.

#include <optional>
#include <string>
#include <string_view>

// Code page 932 (Shift_JIS as Windows has it) and UTF-16.
std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932);
std::optional<std::string> Utf16ToCp932(std::u16string_view utf16);

// Some characters share their code page 932 bytes with another one (wave dash
// 〜 and full-width tilde ～, minus sign and full-width hyphen-minus...). Read
// back, the bytes give the second form, so Utf16ToCp932 takes only that one.
// Cp932Form gives it for the first; every other character stays as it is.
char16_t Cp932Form(char16_t c);

// Utf16ToCp932 of the text with every character folded by Cp932Form: for
// texts typed on Linux, whose input methods write the first forms. Never for
// file names, which must name the file they came from.
std::optional<std::string> Utf16ToCp932Folded(std::u16string_view utf16);

// UTF-16 and UTF-8, the form in which POSIX file names reach the system.
// Unpaired surrogates and invalid UTF-8 give no result.
std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16);
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
