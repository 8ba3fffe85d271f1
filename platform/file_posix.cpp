#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/fault_seam.h"
#include "platform/file.h"

std::FILE* OpenFile(const char* cp932Path, const char* mode) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return nullptr;
  auto utf8 = Utf16ToUtf8(*wide);
  if (!utf8) return nullptr;
  if (std::strpbrk(mode, "wa+") != nullptr) BeforeFileChange();
  return std::fopen(utf8->c_str(), mode);
}

bool ReadOnlyFile::Open(const char* cp932Path) {
  Close();
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return false;
  auto utf8 = Utf16ToUtf8(*wide);
  if (!utf8) return false;
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer, and
  // reading it for data; on a regular file it changes nothing.
  const int fd = open(utf8->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  m_handle = fd;
  return true;
}

long ReadOnlyFile::Read(void* buffer, unsigned long size) {
  if (!isOpen()) return -1;
  // One read: a regular file gives fewer bytes than asked only at its end.
  for (;;) {
    const ssize_t n = read(static_cast<int>(m_handle), buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // A pipe or device with nothing to give now: that counts as its end.
    return errno == EAGAIN ? 0 : -1;
  }
}

void ReadOnlyFile::Close() {
  if (isOpen()) close(static_cast<int>(m_handle));
  m_handle = kClosed;
}
