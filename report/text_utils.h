#pragma once
// The system's texts are NUL-terminated code page 932 bytes. These are the
// conversions to and from UTF-16 that every platform call goes through, and
// the small in-place edits applied to report values, new file names and the
// command line.

#include <optional>
#include <string>
#include <string_view>

// UTF-16 form of a narrow text. No result when the text has 1024 bytes or
// more; a text that is not valid code page 932 gives an empty text.
std::optional<std::u16string> SjisToWide(std::string_view narrow);

// Code page 932 form of a wide text. No result when the text has 511 units or
// more; a character that code page 932 cannot hold gives an empty text.
std::optional<std::string> WideToSjis(std::u16string_view wide);

// A command-line argument without its enclosing double quotes: when the first
// byte is a quote, the first and the last byte are dropped. No result for a
// text of more than 1023 bytes.
std::optional<std::string> UnquoteArg(std::string_view arg);

// In-place edits; none of them makes the text longer. Each one steps through
// the text character by character (IsCp932LeadByte) and acts only where a
// character begins, so a trail byte is never changed and a byte behind a
// half-width katakana is a character like any other.
void FullSpaceToUnderscore(char* text);  // full-width space (81 40) -> '_'
void BlankToUnderscore(char* text);      // ' ' and ',' -> '_'
void RemoveSpaces(char* text);           // drops ' '
void SanitizeFileName(char* text);       // \ / : ; * ? " < > | -> '_'
void FoldFullWidth(char* text);          // 94 full-width forms -> ASCII
