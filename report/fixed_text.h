#pragma once
// A NUL-terminated code page 932 text in a buffer of fixed capacity. The
// capacity counts the terminator, so FixedText<1024> holds at most 1023 bytes.
// Nothing is ever written past the buffer: Assign and Append refuse a text that
// would not fit and leave the old one; AssignCut keeps what fits and never
// splits a double-byte character.

#include <cstddef>
#include <cstring>
#include <string>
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

// The report parser's rule for the fixed layout of report lines: every byte of
// 0x81 or above is taken as a first byte, half-width katakana too. Only the
// parser's own line scans (where a value begins) use it; it does not say where
// characters begin.
inline bool IsLeadByte(unsigned char c) { return c >= 0x81; }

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

template <size_t N>
class FixedText {
  static_assert(N >= 1);

 public:
  static constexpr size_t kCapacity = N;
  static constexpr size_t kMaxLength = N - 1;

  FixedText() { std::memset(m_buf, 0, N); }
  explicit FixedText(std::string_view text) : FixedText() { Assign(text); }

  const char* c_str() const { return m_buf; }
  // Raw access for in-place edits that never make the text longer.
  char* data() { return m_buf; }
  size_t size() const { return strnlen(m_buf, N); }
  bool empty() const { return m_buf[0] == '\0'; }
  std::string_view view() const { return std::string_view(m_buf, size()); }
  std::string str() const { return std::string(view()); }

  // Zero-fills the whole buffer, as a freshly cleared record has it.
  void Clear() { std::memset(m_buf, 0, N); }

  bool Assign(std::string_view text) {
    if (text.size() > kMaxLength) return false;
    std::memmove(m_buf, text.data(), text.size());
    m_buf[text.size()] = '\0';
    return true;
  }

  // Keeps as much of text as fits, cut at a character boundary.
  void AssignCut(std::string_view text) {
    size_t n = CharBoundaryPrefix(text, kMaxLength);
    std::memmove(m_buf, text.data(), n);
    m_buf[n] = '\0';
  }

  bool Append(std::string_view text) {
    size_t len = size();
    if (text.size() > kMaxLength - len) return false;
    std::memmove(m_buf + len, text.data(), text.size());
    m_buf[len + text.size()] = '\0';
    return true;
  }

  // Makes sure the buffer ends with a terminator, e.g. after raw bytes were
  // loaded into it from a file. Returns false when it had none.
  bool Terminate() {
    if (std::memchr(m_buf, 0, N) != nullptr) return true;
    m_buf[N - 1] = '\0';
    return false;
  }

  bool operator==(std::string_view other) const { return view() == other; }

 private:
  char m_buf[N];
};
