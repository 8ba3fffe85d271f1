#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/file_edit.h"
#include "platform/file_id_win32.h"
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

// Renames or removes through a handle with the system's POSIX semantics
// (Windows 10 1607 and later on NTFS): the name changes at once, even while
// other programs hold the old file open with delete sharing, as the
// appenders waiting for the lock do.
constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

// Renames the file held open to target (a name in the same folder),
// replacing what stands there when replace is set.
bool RenameByHandle(HANDLE file, const std::u16string& target, bool replace) {
  // FILE_RENAME_INFO with its flags, then the name without a terminator.
  struct Head {
    DWORD flags;
    HANDLE root;
    DWORD nameBytes;
  };
  const size_t nameOffset = offsetof(FILE_RENAME_INFO, FileName);
  std::string buffer(nameOffset + (target.size() + 1) * sizeof(char16_t), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  static_assert(sizeof(Head) <= sizeof(FILE_RENAME_INFO));
  Head head{(replace ? kRenameReplaceIfExists : 0) | kRenamePosixSemantics, nullptr,
            static_cast<DWORD>(target.size() * sizeof(char16_t))};
  std::memcpy(info, &head, sizeof head);
  std::memcpy(buffer.data() + nameOffset, target.data(), target.size() * sizeof(char16_t));
  if (SetFileInformationByHandle(file, kRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) return true;
  // Systems without it (before Windows 10 1607, Wine) rename a file that
  // others hold open with delete sharing, but replace none that is open.
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
      error != ERROR_CALL_NOT_IMPLEMENTED)
    return false;
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

// The replacement moved over the file where the system renames no file over
// one that is open: the file is first moved aside (which a file opened with
// delete sharing allows), so that the lock may stay held.
bool ReplaceWhileOpen(const std::u16string& path, const std::u16string& replacement) {
  return ReplaceFileW(W(path), W(replacement), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
}

bool RemoveByHandle(HANDLE file) {
  DWORD flags = kDispositionDelete | kDispositionPosixSemantics;
  return SetFileInformationByHandle(file, kDispositionInfoEx, &flags, sizeof flags) != 0;
}

}  // namespace

FileEditResult EditLockedFile(const char* cp932Path,
                              const std::function<FileEdit(const std::string& bytes, std::string& out)>& edit,
                              std::chrono::milliseconds wait) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || wide->empty()) return FileEditResult::kFailed;
  // Waited for as an append waits: bounded, and a stop ends the wait.
  const auto until = std::chrono::steady_clock::now() + wait;
  // The name may be moved over or removed while we wait for the lock
  // (another edit): then the file we hold is no longer the summary and we
  // open it again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = CreateFileW(W(*wide), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileEditResult::kMissing
                                                                           : FileEditResult::kFailed;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      return FileEditResult::kFailed;
    }
    // The appenders' lock: a byte far past any end.
    OVERLAPPED lockAt{};
    lockAt.Offset = 0xFFFFFFFE;
    lockAt.OffsetHigh = 0x7FFFFFFF;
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
    if (!NameLeadsTo(file, *wide)) {
      release();
      continue;
    }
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
      // Cut back in place: one step, and appenders waiting for the lock then
      // extend the shorter file.
      LARGE_INTEGER end{};
      end.QuadPart = static_cast<LONGLONG>(out.size());
      BeforeFileChange();
      ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) && FlushFileBuffers(file);
      release();
      return ok ? FileEditResult::kDone : FileEditResult::kFailed;
    }
    if (what == FileEdit::kRemove) {
      // Removed while the lock holds appenders off; an appender that opened
      // the file before finds the name gone once it has the lock, and makes
      // a new summary. Where the system cannot remove a file others hold
      // open, only after the lock is let go.
      HANDLE removal = CreateFileW(W(*wide), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      bool removed = false;
      if (removal != INVALID_HANDLE_VALUE) {
        BeforeFileChange();
        removed = RemoveByHandle(removal);
        if (!removed) {
          // Without the POSIX removal the name would stay until every
          // handle closes: the file is moved aside first, then removed.
          const std::u16string aside = FolderOf(*wide) + TempSiblingName();
          BeforeFileChange();
          if (RenameByHandle(removal, aside, false)) {
            BeforeFileChange();
            DeleteFileW(W(aside));
            removed = true;
          }
        }
        CloseHandle(removal);
      }
      release();
      if (removed) return FileEditResult::kDone;
      BeforeFileChange();
      return DeleteFileW(W(*wide)) ? FileEditResult::kDone : FileEditResult::kFailed;
    }
    // Written beside and moved over the file while the lock holds appenders
    // off; an appender that opened the file before finds, once it has the
    // lock, that the name leads elsewhere, and opens it again.
    const std::u16string temp = FolderOf(*wide) + TempSiblingName();
    BeforeFileChange();
    HANDLE t = CreateFileW(W(temp), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (t != INVALID_HANDLE_VALUE) BeforeFileChange();
    ok = t != INVALID_HANDLE_VALUE && WriteFile(t, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) &&
         written == out.size();
    if (ok) BeforeFileChange();
    ok = ok && FlushFileBuffers(t);
    bool moved = false;
    if (ok) {
      BeforeFileChange();
      moved = RenameByHandle(t, *wide, true);
    }
    if (t != INVALID_HANDLE_VALUE) CloseHandle(t);
    if (ok && !moved) {
      BeforeFileChange();
      moved = ReplaceWhileOpen(*wide, temp);
    }
    if (moved) {
      release();
      return FileEditResult::kDone;
    }
    // A system without the handle's rename moves over a file only when no
    // one has it open: the lock goes just before.
    release();
    if (ok) BeforeFileChange();
    ok = ok && MoveFileExW(W(temp), W(*wide), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok && !temp.empty()) {
      BeforeFileChange();
      DeleteFileW(W(temp));
    }
    return ok ? FileEditResult::kDone : FileEditResult::kFailed;
  }
  return FileEditResult::kFailed;
}
