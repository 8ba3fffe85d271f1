#include "spectrum/unicode_line_reader.h"

#include <cstring>
#include <string_view>

#include "platform/codepage.h"
#include "platform/file.h"
#include "text/cp932.h"

namespace {

// Stands for bytes that do not decode. Code page 932 has no form for it, so a
// line holding it converts to nothing and matches no key.
constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

int UnicodeLineReader::Open(const char* cp932Path) {
  Close();
  if (!m_file.Open(cp932Path)) return -1;
  const long got = m_file.Read(m_bytes, kBlockBytes);
  // A read error ends the file like its end does.
  m_byteCount = got > 0 ? static_cast<size_t>(got) : 0;
  if (m_byteCount < kBlockBytes) m_eof = true;

  size_t markLength = 0;
  m_encoding = Encoding::kCp932;
  if (m_byteCount >= 2 && m_bytes[0] == 0xFE && m_bytes[1] == 0xFF) {
    Close();
    return -1;
  }
  if (m_byteCount >= 2 && m_bytes[0] == 0xFF && m_bytes[1] == 0xFE) {
    m_encoding = Encoding::kUtf16Le;
    markLength = 2;
  } else if (m_byteCount >= 3 && m_bytes[0] == 0xEF && m_bytes[1] == 0xBB && m_bytes[2] == 0xBF) {
    m_encoding = Encoding::kUtf8;
    markLength = 3;
  }
  m_byteCount -= markLength;
  std::memmove(m_bytes, m_bytes + markLength, m_byteCount);
  // Everything a head needs is usually in that first block.
  if (m_eof) m_file.Close();
  return 0;
}

void UnicodeLineReader::Close() {
  m_file.Close();
  m_eof = false;
  m_byteCount = 0;
  m_unitPos = 0;
  m_unitEnd = 0;
  m_pending = -1;
}

size_t UnicodeLineReader::ReadLine(char16_t* line, size_t capacity) {
  size_t n = 0;
  while (n + 1 < capacity) {
    int unit = NextUnit();
    if (unit < 0) break;
    line[n++] = static_cast<char16_t>(unit);
    if (unit == u'\n') break;
  }
  if (capacity > 0) line[n] = 0;
  return n;
}

int UnicodeLineReader::NextUnit() {
  int unit;
  if (m_pending >= 0) {
    unit = m_pending;
    m_pending = -1;
  } else {
    unit = NextRawUnit();
  }
  if (unit != u'\r') return unit;
  int next = NextRawUnit();
  if (next == u'\n') return u'\n';
  m_pending = next;
  return unit;
}

int UnicodeLineReader::NextRawUnit() {
  if (m_unitPos == m_unitEnd && !Refill()) return -1;
  return m_units[m_unitPos++];
}

size_t UnicodeLineReader::LineChunkEnd() const {
  switch (m_encoding) {
    case Encoding::kUtf16Le:
      for (size_t i = 0; i + 1 < m_byteCount; i += 2) {
        if (m_bytes[i] == '\n' && m_bytes[i + 1] == 0) return i + 2;
      }
      return 0;
    case Encoding::kUtf8: {
      // A LF byte is never part of a longer sequence.
      const void* lf = std::memchr(m_bytes, '\n', m_byteCount);
      return lf == nullptr ? 0 : static_cast<const unsigned char*>(lf) - m_bytes + 1;
    }
    case Encoding::kCp932:
      // A LF byte right after a lead byte is that character's second byte.
      for (size_t i = 0; i < m_byteCount; i += IsCp932LeadByte(m_bytes[i]) ? 2 : 1) {
        if (m_bytes[i] == '\n') return i + 1;
      }
      return 0;
  }
  return 0;
}

bool UnicodeLineReader::Refill() {
  m_unitPos = 0;
  m_unitEnd = 0;
  while (m_unitEnd == 0) {
    // One line at a time: a head is a few short lines at the start of a block
    // that holds much more, and the rest need not be decoded.
    size_t chunk = LineChunkEnd();
    const size_t room = kBlockBytes - m_byteCount;
    if (chunk == 0 && !m_eof && m_file.isOpen() && room > 0) {
      const long got = m_file.Read(m_bytes + m_byteCount, room);
      // A short read is the end of the file (or a read error, which ends it too).
      if (got < static_cast<long>(room)) m_eof = true;
      if (got > 0) m_byteCount += static_cast<size_t>(got);
      if (m_eof) m_file.Close();
      chunk = LineChunkEnd();
    }
    const bool atEnd = m_eof || !m_file.isOpen();
    if (m_byteCount == 0) return false;
    // A chunk ends with its line end, so it decodes whole without waiting for
    // more bytes.
    const size_t available = chunk > 0 ? chunk : m_byteCount;
    const bool decodeAtEnd = chunk > 0 ? false : atEnd;
    size_t used = 0;
    switch (m_encoding) {
      case Encoding::kUtf16Le: used = DecodeUtf16Le(available, decodeAtEnd); break;
      case Encoding::kUtf8: used = DecodeUtf8(available, decodeAtEnd); break;
      case Encoding::kCp932: used = DecodeCp932(available, decodeAtEnd); break;
    }
    m_byteCount -= used;
    std::memmove(m_bytes, m_bytes + used, m_byteCount);
    // At the end every byte has been decoded or dropped, so nothing is left
    // that another round could turn into units.
    if (chunk == 0 && atEnd && m_unitEnd == 0) return false;
  }
  return true;
}

size_t UnicodeLineReader::DecodeUtf16Le(size_t available, bool atEnd) {
  size_t i = 0;
  for (; i + 1 < available; i += 2) PushUnit(static_cast<char16_t>(m_bytes[i] | (m_bytes[i + 1] << 8)));
  // A last odd byte is half a unit; at the end of the file it is dropped.
  if (atEnd) return available;
  return i;
}

size_t UnicodeLineReader::DecodeUtf8(size_t available, bool atEnd) {
  size_t i = 0;
  while (i < available) {
    const unsigned char b = m_bytes[i];
    if (b < 0x80) {
      PushUnit(b);
      ++i;
      continue;
    }
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      PushUnit(kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    bool valid = true;
    for (; k <= need && i + k < available; ++k) {
      const unsigned char c = m_bytes[i + k];
      if (k == 1 ? (c < lo || c > hi) : !IsContinuation(c)) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (valid && k <= need) {
      // The sequence runs on into the next block.
      if (!atEnd) return i;
      valid = false;
    }
    if (!valid) {
      PushUnit(kReplacement);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      PushUnit(static_cast<char16_t>(0xD800 + (cp >> 10)));
      PushUnit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      PushUnit(static_cast<char16_t>(cp));
    }
    i += need + 1;
  }
  return i;
}

size_t UnicodeLineReader::DecodeCp932(size_t available, bool atEnd) {
  // Whole characters only; a lead byte at the end of the block waits for its
  // second byte.
  size_t complete = 0;
  bool allAscii = true;
  while (complete < available) {
    const unsigned char b = m_bytes[complete];
    if (b >= 0x80) allAscii = false;
    if (IsCp932LeadByte(b)) {
      if (complete + 1 >= available) break;
      complete += 2;
    } else {
      complete += 1;
    }
  }
  const bool danglingLead = complete < available;

  if (allAscii) {
    for (size_t i = 0; i < complete; ++i) PushUnit(m_bytes[i]);
  } else {
    auto whole = Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(m_bytes), complete));
    if (whole && whole->size() <= complete) {
      for (char16_t unit : *whole) PushUnit(unit);
    } else {
      // Something in the block does not decode: go character by character so
      // that only the bad ones are lost.
      size_t i = 0;
      while (i < complete) {
        const unsigned char b = m_bytes[i];
        if (b < 0x80) {
          PushUnit(b);
          ++i;
          continue;
        }
        const size_t len = IsCp932LeadByte(b) ? 2 : 1;
        auto one = Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(m_bytes + i), len));
        PushUnit(one && one->size() == 1 ? (*one)[0] : kReplacement);
        i += len;
      }
    }
  }
  if (danglingLead && atEnd) {
    PushUnit(kReplacement);
    return available;
  }
  return complete;
}
