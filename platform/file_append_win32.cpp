#include <windows.h>

#include <chrono>
#include <string>

#include "platform/file_append.h"
#include "platform/codepage.h"
#include "platform/fault_seam.h"
#include "platform/file_id_win32.h"
#include "platform/file_ops.h"
#include "platform/stop_request.h"

namespace {

// The lock, waited for up to wait; false when another holder keeps it that
// long or a stop is requested meanwhile.
bool LockWithin(HANDLE file, OVERLAPPED& at, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) return false;
    if (StopRequested() || std::chrono::steady_clock::now() >= until) return false;
    Sleep(20);
  }
}

std::string ReadAt(HANDLE file, int64_t offset, int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  DWORD got = 0;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
      !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
    got = 0;
  bytes.resize(got);
  return bytes;
}

}  // namespace

int AppendAllOrNothing(const char* cp932Path, std::string_view headingIfNew, std::string_view record,
                       AppendSeam* seam, const std::function<void(int64_t)>& beforeWrite, const AppendCheck& check) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || wide->empty()) return -1;
  const wchar_t* path = reinterpret_cast<const wchar_t*>(wide->c_str());
  if (seam != nullptr && !seam->MayOpen()) return -1;

  // Appenders in other runs wait their turn. The lock lies far past any end,
  // so it never blocks a reader of the data. The file is shared for removal
  // and renaming, so that an edit (undo) can move a new summary over it
  // while it holds the lock; an appender that opened the old file before
  // finds, once it has the lock, that the name leads elsewhere, and opens
  // it again.
  bool created = true;
  HANDLE file = INVALID_HANDLE_VALUE;
  OVERLAPPED lockAt{};
  lockAt.Offset = 0xFFFFFFFE;
  lockAt.OffsetHigh = 0x7FFFFFFF;
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    created = true;
    BeforeFileChange();
    file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      created = false;
      file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return -1;
    if (!LockWithin(file, lockAt, seam != nullptr ? seam->LockWait() : std::chrono::seconds(30))) {
      CloseHandle(file);
      if (created) {
        BeforeFileChange();
        DeleteFileW(path);
      }
      return kAppendBusy;
    }
    if (!NameLeadsTo(file, *wide)) {
      UnlockFileEx(file, 0, 1, 0, &lockAt);
      CloseHandle(file);
      file = INVALID_HANDLE_VALUE;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER before{};
  if (!GetFileSizeEx(file, &before)) {
    UnlockFileEx(file, 0, 1, 0, &lockAt);
    CloseHandle(file);
    return kAppendFailed;
  }
  std::string text;
  if (before.QuadPart == 0) {
    text.append(headingIfNew);
  } else if (check) {
    const int64_t look = before.QuadPart < kAppendLookBytes ? before.QuadPart : kAppendLookBytes;
    std::string prefix;
    if (!check(ReadAt(file, 0, look), ReadAt(file, before.QuadPart - look, look), before.QuadPart, prefix)) {
      UnlockFileEx(file, 0, 1, 0, &lockAt);
      CloseHandle(file);
      return kAppendRefused;
    }
    text.append(prefix);
  }
  if (beforeWrite) beforeWrite(before.QuadPart + static_cast<int64_t>(text.size()));
  text.append(record);
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t allowed = seam != nullptr ? seam->BytesBeforeFailure(size) : size;
  DWORD written = 0;
  bool ok = false;
  if (allowed > 0 && SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) {
    const DWORD chunk = static_cast<DWORD>(allowed < size ? allowed : size);
    BeforeFileChange();
    ok = WriteFile(file, text.data(), chunk, &written, nullptr) && written == static_cast<DWORD>(size);
  }
  BeforeFileChange();
  ok = ok && FlushFileBuffers(file);
  if (!ok && !created) {
    // Half a row would glue the next row to it: the file goes back to what it was.
    BeforeFileChange();
    if (SetFilePointerEx(file, before, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  }
  UnlockFileEx(file, 0, 1, 0, &lockAt);
  CloseHandle(file);
  if (!ok && created) {
    BeforeFileChange();
    DeleteFileW(path);
  }
  return ok ? 0 : kAppendFailed;
}
