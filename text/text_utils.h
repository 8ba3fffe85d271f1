#pragma once
// The system's texts are NUL-terminated code page 932 bytes. Their conversions
// to and from UTF-16 live with the platform (platform/codepage.h) and come along
// with this header; here are the small in-place edits applied to report
// values, new file names and the command line.

#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"  // SjisToWide, WideToSjis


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
