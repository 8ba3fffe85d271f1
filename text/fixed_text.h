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

#include "text/cp932.h"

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
