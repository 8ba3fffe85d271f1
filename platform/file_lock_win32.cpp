/*
 * Claims a file between processes by locking one byte of it, and changes the file through the same
 * handle. Lock stores that handle in m_handle, where -1 means nothing is held, and Append, Sync
 * and Empty return -1 without one. Those three also need the write access that Lock asks for only
 * with create.
 */
#include <windows.h>

#include <string>

#include "platform/fault_seam.h"
#include "platform/file_lock.h"

namespace {

// The locked byte lies far past any end, so it never blocks a reader.
OVERLAPPED LockPlace() {
  // The two halves make offset 0x7FFFFFFFFFFFFFFE, one below the largest signed 64-bit value.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

}  // namespace

FileLock::~FileLock() { Unlock(); }

void FileLock::Unlock() {
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  m_handle = -1;
}

FileLockResult FileLock::Lock(std::u16string_view path, bool create) {
  Unlock();
  // A view need not end in a null, which CreateFileW requires.
  const std::u16string text(path);
  // Shared for everything, deletion included: the holder itself copies and
  // then removes a locked input.
  HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(text.c_str()), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? FileLockResult::kMissing
                                                                       : FileLockResult::kFailed;
  }
  OVERLAPPED at = LockPlace();
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    // Read before CloseHandle, which may overwrite the error code.
    const DWORD err = GetLastError();
    CloseHandle(file);
    return err == ERROR_LOCK_VIOLATION ? FileLockResult::kHeldElsewhere : FileLockResult::kFailed;
  }
  m_handle = reinterpret_cast<intptr_t>(file);
  return FileLockResult::kLocked;
}

int FileLock::Sync() {
  if (m_handle == -1) return -1;
  BeforeFileChange();
  return FlushFileBuffers(reinterpret_cast<HANDLE>(m_handle)) ? 0 : -1;
}

int FileLock::Empty() {
  if (m_handle == -1) return -1;
  HANDLE file = reinterpret_cast<HANDLE>(m_handle);
  // Zero offset: SetEndOfFile cuts at the file pointer, so it must first move to the start.
  LARGE_INTEGER start{};
  BeforeFileChange();
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file) ? 0 : -1;
}

int FileLock::Append(std::string_view bytes, int64_t end) {
  if (m_handle == -1) return -1;
  HANDLE file = reinterpret_cast<HANDLE>(m_handle);
  LARGE_INTEGER size{};
  // A negative end is overwritten by GetFileSizeEx; any other is taken as the length unchecked.
  size.QuadPart = end;
  if ((end < 0 && !GetFileSizeEx(file, &size)) || !SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) return -1;
  DWORD written = 0;
  BeforeFileChange();
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    BeforeFileChange();
    // If 5 of 20 bytes reached a 100-byte file, this cuts it from 105 back to 100.
    if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    return -1;
  }
  return 0;
}
