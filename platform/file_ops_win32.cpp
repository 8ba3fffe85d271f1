#include "platform/file_ops.h"

#include <windows.h>

#include <string>

namespace {

int64_t g_WriteLimit = -1;

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Cancels the copy once it has gone past the test's limit; a cancelled copy
// deletes its partial destination.
DWORD CALLBACK StopAtLimit(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                           DWORD, DWORD, HANDLE, HANDLE, LPVOID) {
  return transferred.QuadPart > g_WriteLimit ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

}  // namespace

int CopyNewFile(std::u16string_view src, std::u16string_view dest) {
  std::u16string from(src);
  std::u16string to(dest);
  if (g_WriteLimit >= 0) {
    BOOL cancel = FALSE;
    return CopyFileExW(Wide(from), Wide(to), StopAtLimit, nullptr, &cancel, COPY_FILE_FAIL_IF_EXISTS)
               ? 0
               : -1;
  }
  // bFailIfExists: an existing file is never replaced.
  return CopyFileW(Wide(from), Wide(to), TRUE) ? 0 : -1;
}

int RemoveFile(std::u16string_view path) {
  std::u16string text(path);
  return DeleteFileW(Wide(text)) ? 0 : -1;
}

void SetCopyWriteLimitForTesting(int64_t bytes) { g_WriteLimit = bytes; }
