#include <fcntl.h>
#include <windows.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/codepage.h"
#include "platform/fault_seam.h"

std::FILE* OpenFile(const char* cp932Path, const char* mode) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return nullptr;
  const wchar_t* path = reinterpret_cast<const wchar_t*>(wide->c_str());
  if (std::strpbrk(mode, "wax+") != nullptr) BeforeFileChange();
  // Opened by hand rather than by _wfopen: a converter started meanwhile
  // must not inherit the file (a converter that outlives its run, or one a
  // kill left suspended, would hold it open, and with it a rename or a
  // removal of the next run), and the older C runtimes know neither fopen's
  // "x" (an exclusive create, so that an existing file is never truncated)
  // nor its "N".
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = _O_BINARY | _O_NOINHERIT | (plus ? _O_RDWR : (mode[0] == 'r' ? _O_RDONLY : _O_WRONLY));
  if (mode[0] == 'w') flags |= _O_CREAT | _O_TRUNC;
  if (mode[0] == 'a') flags |= _O_CREAT | _O_APPEND;
  if (std::strchr(mode, 'x') != nullptr) flags = (flags & ~_O_TRUNC) | _O_CREAT | _O_EXCL;
  const int fd = _wopen(path, flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::wstring fdMode;
  for (const char* c = mode; *c != '\0'; ++c) {
    if (*c != 'x') fdMode += static_cast<wchar_t>(*c);
  }
  std::FILE* file = _wfdopen(fd, fdMode.c_str());
  if (file == nullptr) _close(fd);
  return file;
}

bool ReadOnlyFile::Open(const char* cp932Path) {
  Close();
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return false;
  HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(wide->c_str()), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A pipe or a device would be read only to wait on it.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return false;
  }
  m_handle = reinterpret_cast<intptr_t>(file);
  return true;
}

long ReadOnlyFile::Read(void* buffer, unsigned long size) {
  if (!isOpen()) return -1;
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_handle)), buffer, size, &got, nullptr)) return -1;
  return static_cast<long>(got);
}

void ReadOnlyFile::Close() {
  if (isOpen()) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(m_handle)));
  m_handle = kClosed;
}
