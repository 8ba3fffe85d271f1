#pragma once
// Files named by the system's narrow code page 932 paths.

#include <cstdio>
#include <string>

// fopen for a code page 932 path; null when the path does not convert or the
// file cannot be opened. Modes as fopen takes them ("rb", "ab", "wx"...).
std::FILE* OpenFile(const char* cp932Path, const char* mode);

// The whole file at a code page 932 path into bytes; false when it cannot be
// opened or read.
inline bool ReadWholeFile(const std::string& cp932Path, std::string& bytes) {
  bytes.clear();
  std::FILE* file = OpenFile(cp932Path.c_str(), "rb");
  if (file == nullptr) return false;
  char buf[64 * 1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// A file read from its start with no buffering of its own, for reading the
// heads of many files: one open, as many reads as the caller asks for, one
// close. Opening never waits on something that is not a regular file (a
// named pipe, a device): such a thing gives no bytes.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile() { Close(); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // False when the file cannot be opened for reading.
  bool Open(const char* cp932Path);
  // Bytes read into buffer (fewer than size only at the end of the file), 0
  // at the end, -1 on a read error.
  long Read(void* buffer, unsigned long size);
  void Close();
  bool isOpen() const { return m_handle != kClosed; }

 private:
  static constexpr long long kClosed = -1;
  long long m_handle = kClosed;  // a descriptor, or a HANDLE's value
};
