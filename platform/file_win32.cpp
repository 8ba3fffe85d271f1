#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/sjis.h"

std::FILE* OpenFile(const char* cp932Path, const char* mode) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return nullptr;
  const wchar_t* path = reinterpret_cast<const wchar_t*>(wide->c_str());
  // The older C runtimes do not know fopen's "x"; an exclusive create is made
  // by hand so that an existing file is never truncated on any of them.
  if (std::strchr(mode, 'x') != nullptr) {
    int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
    int fd = _wopen(path, flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _wfdopen(fd, L"wb");
    if (file == nullptr) _close(fd);
    return file;
  }
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path, wmode.c_str());
}
