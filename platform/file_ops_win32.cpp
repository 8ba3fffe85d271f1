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
  if (!CopyFileW(Wide(from), Wide(to), TRUE)) return -1;
  // The copy counts only once its data is on disk: the input may be removed
  // right after it. A copy that cannot be opened for writing (the source was
  // read-only, and the copy took its attribute) is left to the system's cache.
  HANDLE file = CreateFileW(Wide(to), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const bool flushed = FlushFileBuffers(file);
  CloseHandle(file);
  if (!flushed) {
    DeleteFileW(Wide(to));
    return -1;
  }
  return 0;
}

int RemoveFile(std::u16string_view path) {
  std::u16string text(path);
  return DeleteFileW(Wide(text)) ? 0 : -1;
}

void SetCopyWriteLimitForTesting(int64_t bytes) { g_WriteLimit = bytes; }
