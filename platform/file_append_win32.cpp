#include <windows.h>

#include <string>

#include "platform/file_append.h"
#include "platform/sjis.h"

int AppendAllOrNothing(const char* cp932Path, std::string_view headingIfNew, std::string_view record,
                       AppendSeam* seam, const std::function<void(int64_t)>& beforeWrite) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || wide->empty()) return -1;
  const wchar_t* path = reinterpret_cast<const wchar_t*>(wide->c_str());
  if (seam != nullptr && !seam->MayOpen()) return -1;

  bool created = true;
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    created = false;
    file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return -1;
  // Appenders in other runs wait their turn. The lock lies far past any end,
  // so it never blocks a reader of the data.
  OVERLAPPED lockAt{};
  lockAt.Offset = 0xFFFFFFFE;
  lockAt.OffsetHigh = 0x7FFFFFFF;
  const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt) != 0;
  LARGE_INTEGER before{};
  if (!GetFileSizeEx(file, &before)) {
    CloseHandle(file);
    return -1;
  }
  std::string text;
  if (before.QuadPart == 0) text.append(headingIfNew);
  text.append(record);

  if (beforeWrite) beforeWrite(before.QuadPart);
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t allowed = seam != nullptr ? seam->BytesBeforeFailure(size) : size;
  DWORD written = 0;
  bool ok = false;
  if (allowed > 0 && SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) {
    const DWORD chunk = static_cast<DWORD>(allowed < size ? allowed : size);
    ok = WriteFile(file, text.data(), chunk, &written, nullptr) && written == static_cast<DWORD>(size) &&
         FlushFileBuffers(file);
  }
  if (!ok && !created) {
    // Half a row would glue the next row to it: the file goes back to what it was.
    if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  }
  if (locked) UnlockFileEx(file, 0, 1, 0, &lockAt);
  CloseHandle(file);
  if (!ok && created) DeleteFileW(path);
  return ok ? 0 : -1;
}
