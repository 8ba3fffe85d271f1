#pragma once
// The system's texts are NUL-terminated code page 932 bytes. Their conversions
// to and from UTF-16 live with the platform (platform/sjis.h) and come along
// with this header; here are the small in-place edits applied to report
// values, new file names and the command line.

#include <optional>
#include <string>
#include <string_view>

#include "platform/sjis.h"  // SjisToWide, WideToSjis


// A command-line argument without its enclosing double quotes: when the first
// byte is a quote, the first and the last byte are dropped. No result for a
// text of more than 1023 bytes.
std::optional<std::string> UnquoteArg(std::string_view arg);

// In-place edits; none of them makes the text longer.
void FullSpaceToUnderscore(char* text);  // 81 40 -> '_', at every byte position
void BlankToUnderscore(char* text);      // ' ' and ',' -> '_', steps over double-byte characters
void RemoveSpaces(char* text);           // drops ' ', steps over double-byte characters
void SanitizeFileName(char* text);       // \ / : ; * ? " < > | -> '_', steps over double-byte characters
void FoldFullWidth(char* text);          // 94 full-width forms -> ASCII, at every byte position
