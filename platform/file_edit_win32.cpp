#include <windows.h>

#include <string>

#include "platform/file_edit.h"
#include "platform/file_ops.h"
#include "platform/codepage.h"
#include "platform/fault_seam.h"
#include "platform/stop_request.h"

namespace {

std::u16string FolderOf(const std::u16string& path) {
  const size_t sep = path.find_last_of(u"\\/");
  return sep == std::u16string::npos ? std::u16string() : path.substr(0, sep + 1);
}

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

FileEditResult EditLockedFile(const char* cp932Path,
                              const std::function<FileEdit(const std::string& bytes, std::string& out)>& edit,
                              std::chrono::milliseconds wait) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || wide->empty()) return FileEditResult::kFailed;
  HANDLE file = CreateFileW(W(*wide), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileEditResult::kMissing
                                                                         : FileEditResult::kFailed;
  }
  // The appenders' lock: a byte far past any end.
  OVERLAPPED lockAt{};
  lockAt.Offset = 0xFFFFFFFE;
  lockAt.OffsetHigh = 0x7FFFFFFF;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return FileEditResult::kFailed;
  }
  // Waited for as an append waits: bounded, and a stop ends the wait.
  const auto until = std::chrono::steady_clock::now() + wait;
  bool locked = false;
  for (;;) {
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockAt)) {
      locked = true;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) break;
    if (StopRequested() || std::chrono::steady_clock::now() >= until) {
      CloseHandle(file);
      return FileEditResult::kBusy;
    }
    Sleep(20);
  }
  auto release = [&] {
    if (locked) UnlockFileEx(file, 0, 1, 0, &lockAt);
    CloseHandle(file);
  };
  LARGE_INTEGER size{};
  std::string bytes;
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
  }
  if (!ok) {
    release();
    return FileEditResult::kFailed;
  }
  std::string out;
  const FileEdit what = edit(bytes, out);
  if (what == FileEdit::kKeep || (what == FileEdit::kReplace && out == bytes)) {
    release();
    return FileEditResult::kDone;
  }
  if (what == FileEdit::kReplace && out.size() < bytes.size() && bytes.compare(0, out.size(), out) == 0) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(out.size());
    BeforeFileChange();
    ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) && FlushFileBuffers(file);
    release();
    return ok ? FileEditResult::kDone : FileEditResult::kFailed;
  }
  std::u16string temp;
  if (what == FileEdit::kReplace) {
    // Written beside while the lock holds appenders off; Windows moves over a
    // file only when no one has it open, so the lock goes just before.
    for (char c : ".nlv-" + RandomNamePart() + ".part") temp = temp + static_cast<char16_t>(c);
    temp = FolderOf(*wide) + temp;
    BeforeFileChange();
    HANDLE t = CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (t != INVALID_HANDLE_VALUE) BeforeFileChange();
    ok = t != INVALID_HANDLE_VALUE && WriteFile(t, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) &&
         written == out.size();
    if (ok) BeforeFileChange();
    ok = ok && FlushFileBuffers(t);
    if (t != INVALID_HANDLE_VALUE) CloseHandle(t);
  }
  release();
  if (what == FileEdit::kRemove) {
    BeforeFileChange();
    return DeleteFileW(W(*wide)) ? FileEditResult::kDone : FileEditResult::kFailed;
  }
  if (ok) BeforeFileChange();
  ok = ok && MoveFileExW(W(temp), W(*wide), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok && !temp.empty()) {
    BeforeFileChange();
    DeleteFileW(W(temp));
  }
  return ok ? FileEditResult::kDone : FileEditResult::kFailed;
}
