#include <windows.h>

#include <string>

#include "platform/dir.h"
#include "platform/sjis.h"

int ListFolder(const char* cp932Folder, std::vector<DirEntry>& entries) {
  entries.clear();
  // The folder ends with a backslash; the pattern takes every name in it.
  auto pattern = SjisToWide(std::string(cp932Folder) + "*.*");
  if (!pattern || pattern->empty()) return -1;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern->c_str()), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  do {
    std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
    if (name == u"." || name == u"..") continue;
    entries.push_back(DirEntry{std::move(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}
