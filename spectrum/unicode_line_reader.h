#pragma once
// Reads a text file line by line as UTF-16, whatever its encoding, the way a
// Unicode text-mode stream does it: the byte-order mark decides the encoding
// (FF FE UTF-16LE, EF BB BF UTF-8, none code page 932; a file that begins with
// FE FF is refused), CR LF comes out as LF, and a line longer than the caller's
// buffer comes out in pieces. The file is read in blocks and decoded a line at
// a time, so reading the head of a big file costs only its head: one open, one
// read and one close for a head that fits the first block.

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

class UnicodeLineReader {
 public:
  enum class Encoding { kCp932, kUtf8, kUtf16Le };

  UnicodeLineReader() = default;
  ~UnicodeLineReader() { Close(); }
  UnicodeLineReader(const UnicodeLineReader&) = delete;
  UnicodeLineReader& operator=(const UnicodeLineReader&) = delete;

  // 0 when the file is open for reading; -1 when it cannot be opened or begins
  // with the UTF-16 big-endian mark.
  int Open(const char* cp932Path);
  void Close();
  Encoding encoding() const { return m_encoding; }

  // Reads at most capacity - 1 units, up to and including the next LF, into
  // line and ends them with a zero unit. Returns the number of units read, 0
  // at the end of the file. The line may hold zero units of the file's own
  // (a UTF-16 file read as code page 932 shows them), so the count, not the
  // terminator, tells where the piece ends.
  size_t ReadLine(char16_t* line, size_t capacity);

 private:
  static constexpr size_t kBlockBytes = 4096;
  // A block decodes to at most one unit per byte (four UTF-8 bytes give two).
  static constexpr size_t kUnitCapacity = kBlockBytes + 4;

  // Next unit with CR LF folded into LF, or -1 at the end of the file.
  int NextUnit();
  int NextRawUnit();
  bool Refill();
  // Bytes up to and including the first line end, 0 when none is buffered.
  size_t LineChunkEnd() const;
  size_t DecodeUtf16Le(size_t available, bool atEnd);
  size_t DecodeUtf8(size_t available, bool atEnd);
  size_t DecodeCp932(size_t available, bool atEnd);
  void PushUnit(char16_t unit) { m_units[m_unitEnd++] = unit; }

  ReadOnlyFile m_file;
  Encoding m_encoding = Encoding::kCp932;
  bool m_eof = false;
  unsigned char m_bytes[kBlockBytes];
  size_t m_byteCount = 0;  // undecoded bytes at the start of m_bytes
  char16_t m_units[kUnitCapacity];
  size_t m_unitPos = 0;
  size_t m_unitEnd = 0;
  int m_pending = -1;  // a unit read past a CR that was not followed by LF
};
