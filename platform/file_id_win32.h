#pragma once
// File ids of open handles, for the Windows files of this folder only.

#include <windows.h>

#include <string>

#include "platform/file_ops.h"

inline bool FileIdOfHandle(HANDLE file, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  id = FileId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

// Whether path still leads to the file held open: another program may have
// moved a new file over the name, or removed it, since it was opened.
inline bool NameLeadsTo(HANDLE file, const std::u16string& path) {
  FileId held, named;
  return FileIdOfHandle(file, held) && FileIdOf(path, named) && held == named;
}
