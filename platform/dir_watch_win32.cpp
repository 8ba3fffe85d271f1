/*
 * Watches a folder through overlapped change reads and answers questions about files with
 * short-lived handles. WatchFolder opens the folder and an event, hands both to the watch and
 * starts the first read. Wait collects the records of a finished read and then starts the next one
 * into the same buffer, so the names must be copied out before that. The other functions keep no
 * state between calls and judge by attributes, by whether an open succeeds and by the error code.
 */
#include <windows.h>

#include <string>

#include "platform/dir_watch.h"
#include "platform/fault_seam.h"

namespace {

// wchar_t is 16 bits wide on Windows, so both types hold the same units. The pointer lasts only
// while text lives unchanged.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Owns both handles and has at most one read under way. While m_pending is set the system may
// write into m_buffer and m_overlapped, so the object must neither move nor be freed before that
// read has ended.
class DirectoryChangesWatch : public FolderWatch {
 public:
  DirectoryChangesWatch(HANDLE folder, HANDLE event) : m_folder(folder), m_event(event) {}
  ~DirectoryChangesWatch() override {
    // CancelIo reaches only reads issued by the calling thread, so the watch should be destroyed
    // on the thread that last started one. The blocking wait below then ends soon, and the system
    // is done with the buffer before its memory goes.
    CancelIo(m_folder);
    if (m_pending) {
      DWORD ignored = 0;
      GetOverlappedResult(m_folder, &m_overlapped, &ignored, TRUE);
    }
    CloseHandle(m_event);
    CloseHandle(m_folder);
  }

  bool Start() {
    ZeroMemory(&m_overlapped, sizeof m_overlapped);
    m_overlapped.hEvent = m_event;
    // New and renamed entries come through the two name filters, growing files through size and
    // last write. The FALSE below keeps the contents of subfolders out.
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                         FILE_NOTIFY_CHANGE_LAST_WRITE;
    m_pending = ReadDirectoryChangesW(m_folder, m_buffer, sizeof m_buffer, FALSE, filter, nullptr, &m_overlapped,
                                      nullptr) != 0;
    return m_pending;
  }

  FolderEvents Wait(int timeoutMs) override {
    FolderEvents changes;
    // When the last restart failed there is no read to wait for, so one more start is tried before
    // the watch is reported lost.
    if (!m_pending && !Start()) {
      changes.lost = true;
      return changes;
    }
    // A timeout leaves the read pending, and a change that arrives between two calls is picked up
    // by the next Wait.
    if (WaitForSingleObject(m_event, timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
      return changes;
    DWORD bytes = 0;
    m_pending = false;
    if (!GetOverlappedResult(m_folder, &m_overlapped, &bytes, FALSE)) {
      changes.lost = true;
      return changes;
    }
    // No bytes: the buffer overflowed and the system dropped the names.
    if (bytes == 0) changes.unnamed = true;
    // NextEntryOffset counts bytes from the start of the current record and is 0 in the last one.
    // The name has no terminator and its length is in bytes: 10 means 5 UTF-16 units.
    for (size_t at = 0; bytes > 0;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(m_buffer + at);
      if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_MODIFIED ||
          info->Action == FILE_ACTION_RENAMED_NEW_NAME) {
        changes.names.emplace_back(reinterpret_cast<const char16_t*>(info->FileName),
                                   info->FileNameLength / sizeof(WCHAR));
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
    // If the restart fails, the names already gathered are still returned along with lost.
    if (!Start()) changes.lost = true;
    return changes;
  }

 private:
  HANDLE m_folder;
  HANDLE m_event;
  OVERLAPPED m_overlapped{};
  bool m_pending = false;
  alignas(DWORD) BYTE m_buffer[32 * 1024];
};

}  // namespace

std::unique_ptr<FolderWatch> WatchFolder(std::u16string_view folder) {
  const std::u16string path(folder);
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS. Sharing everything, deletion included,
  // lets other programs go on working in the folder while it is watched.
  HANDLE dir = CreateFileW(Wide(path), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return nullptr;
  // Manual reset: the signal stays until the next read clears it.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    CloseHandle(dir);
    return nullptr;
  }
  // The watch owns both handles from here on, so a failed Start closes them through its
  // destructor.
  auto watch = std::make_unique<DirectoryChangesWatch>(dir, event);
  if (!watch->Start()) return nullptr;
  return watch;
}

int ListFolderItems(std::u16string_view folder, std::vector<FolderItem>& items) {
  items.clear();
  std::u16string pattern(folder);
  // An empty path would otherwise become the pattern \* and list the root of the current drive.
  if (pattern.empty()) return -1;
  if (pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern += u"*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide(pattern), &data);
  // The root of an empty drive has not even a "." entry, so finding no match there is an empty
  // listing. A missing folder gives a different error and -1.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  do {
    std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
    if (name == u"." || name == u"..") continue;
    items.push_back(FolderItem{std::move(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}

std::optional<EntryStamp> ReadEntryStamp(std::u16string_view path) {
  const std::u16string p(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(p), GetFileExInfoStandard, &data)) return std::nullopt;
  EntryStamp stamp;
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
  stamp.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const int64_t ticks = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  stamp.modifiedNs = ticks * 100;
  stamp.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return stamp;
}

bool CanOpenForReading(std::u16string_view path) {
  const std::u16string p(path);
  // Without FILE_SHARE_WRITE: fails while the writer still has the file open.
  HANDLE file = CreateFileW(Wide(p), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

WriterState IsBeingWritten(std::u16string_view path) {
  const std::u16string p(path);
  // Writing not shared: a handle open for writing anywhere makes this open a
  // sharing violation. Deleting is shared, so that a move or removal under
  // way is not taken for a writer, nor held up by this look.
  HANDLE file = CreateFileW(Wide(p), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Other failures, such as a missing file or denied rights, tell nothing about a writer.
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? WriterState::kWriting : WriterState::kUnknown;
  CloseHandle(file);
  return WriterState::kNone;
}

int64_t FileTimeNowNs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks * 100;
}

bool IsWritableFolder(std::u16string_view path) {
  const std::u16string p(path);
  const DWORD attributes = GetFileAttributesW(Wide(p));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // A folder's read-only attribute says nothing about writing into it, and
  // its access list is only answered by trying: a file of our own that is
  // gone again when closed (a folder under Program Files refuses it to a
  // user without administrator rights).
  std::u16string probe = p;
  if (!probe.empty() && probe.back() != u'\\' && probe.back() != u'/') probe += u'\\';
  probe += u".nelvarin-write-";
  // The process id keeps two processes that test the same folder at once from colliding on the
  // name.
  for (char c : std::to_string(GetCurrentProcessId())) probe += static_cast<char16_t>(c);
  HANDLE h = CreateFileW(Wide(probe), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(h);
  return true;
}

bool IsSameEntry(std::u16string_view a, std::u16string_view b) {
  auto identity = [](std::u16string_view path, BY_HANDLE_FILE_INFORMATION& info) {
    const std::u16string p(path);
    // Asking for no access lets the identity be read even while another program refuses to share
    // the file's data; FILE_FLAG_BACKUP_SEMANTICS admits folders too.
    HANDLE h = CreateFileW(Wide(p), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!identity(a, ia) || !identity(b, ib)) return false;
  // A file index is unique only within its volume, so the volume's serial number has to match as
  // well.
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

MoveResult MoveToNewName(std::u16string_view src, std::u16string_view dest) {
  const std::u16string from(src), to(dest);
  // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced; a
  // move to another volume copies and removes the source only on success.
  BeforeFileChange();
  if (MoveFileExW(Wide(from), Wide(to), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) return MoveResult::kMoved;
  const DWORD err = GetLastError();
  return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? MoveResult::kNameTaken : MoveResult::kFailed;
}

int AppendToFile(std::u16string_view path, std::string_view bytes) {
  const std::u16string p(path);
  BeforeFileChange();
  // With FILE_APPEND_DATA alone, writes land at the end of the file without a seek. Only reading
  // is shared, so a second writer fails to open the file and gets -1 while this handle is open.
  HANDLE file = CreateFileW(Wide(p), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD written = 0;
  BeforeFileChange();
  // A short write counts as failure, though the bytes that got through stay in the file.
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok ? 0 : -1;
}
