#pragma once
// Encoding conversions at the operating-system boundary, one name each.
//
// The system's own texts (paths, names, messages) are NUL-terminated code
// page 932 bytes of at most 1023 bytes: SjisToWide and WideToSjis, with those
// limits, are the way every such text reaches the operating system and comes
// back from it. Whole contents (a log, a CSV, a report's text) have no limit:
// Cp932ToUtf16 and Utf16ToCp932, all or nothing, input that does not convert
// gives no result, never a part.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// UTF-16 form of a system text. No result when the text has 1024 bytes or
// more; a text that is not valid code page 932 gives an empty text.
std::optional<std::u16string> SjisToWide(std::string_view narrow);

// Code page 932 form of a wide text. No result when the text has 511 units or
// more; a character that code page 932 cannot hold gives an empty text.
std::optional<std::string> WideToSjis(std::u16string_view wide);

// Code page 932 (Shift_JIS as Windows has it) and UTF-16, without a limit.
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

// UTF-16 of bytes that are UTF-8 as a rule but not always (a file name copied
// from another system): valid UTF-8 converts exactly, and each byte that
// begins no UTF-8 character is replaced by what forByte gives for it.
std::u16string Utf8ToUtf16EachByteReplaced(std::string_view bytes,
                                           const std::function<std::u16string(unsigned char)>& forByte);
