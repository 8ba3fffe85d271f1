#pragma once
// Code page 932 as the system's texts are stepped through: where a character
// begins and how long it is. Every scan that must not split a double-byte
// character (the text edits, cutting to a capacity, path splitting, the CSV
// writer, the log's reader, the spectrum reader's guess at an encoding) asks
// here.

#include <cstddef>
#include <string_view>

// Where a character begins in code page 932: a byte 0x81..0x9F or 0xE0..0xFC
// starts a two-byte character; every other byte, the half-width katakana
// 0xA1..0xDF included, is a character of its own. The text edits, cutting,
// path splitting and the CSV writer all step through texts by this rule.
inline bool IsCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Bytes of the character that begins at text[i], i < text.size(): 2 for a lead
// byte with a byte behind it, otherwise 1 (a lead byte at the end stands alone).
inline size_t Cp932CharLength(std::string_view text, size_t i) {
  return (IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// The same for a NUL-terminated text: a lead byte right before the terminator
// stands alone, so a scan never steps over the terminator.
inline size_t Cp932CharLength(const char* text) {
  return (IsCp932LeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0') ? 2 : 1;
}

// The longest prefix of text, at most maxBytes long, that does not end in the
// middle of a double-byte character.
inline size_t CharBoundaryPrefix(std::string_view text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    size_t step = Cp932CharLength(text, i);
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}
