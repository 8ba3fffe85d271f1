/*
 * Lists folders with the Windows find calls and turns each record into an entry, taking size and
 * times from the record itself. A link's record describes the link, so when stamps are wanted its
 * target is opened and asked instead. Times stay in the system's ticks of 100 nanoseconds, the
 * same unit and epoch as the stamp clock, so the two compare directly.
 */
#include <windows.h>

#include <string>

#include "platform/dir.h"
#include "platform/codepage.h"

namespace {

// The halves are joined unsigned, so the shift cannot run into a sign bit: high 1 and low 0 give
// 4294967296.
int64_t FileTimeValue(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// dwReserved0 holds a reparse tag only when the attribute is set, so that is tested first. Entries
// with other tags count as ordinary files or folders.
bool IsLink(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// The listing stamps a link itself; what it names is asked for by opening it.
void StampLinkTarget(const std::wstring& path, DirEntry& entry) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Cleared before the open is checked: a link whose target cannot be opened is neither folder nor
  // file, and keeps the stamp from its own record.
  entry.isFolder = false;
  entry.isRegular = false;
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) {
    entry.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isRegular = !entry.isFolder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    entry.stamp.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    entry.stamp.modified = FileTimeValue(info.ftLastWriteTime);
    entry.stamp.changed = entry.stamp.modified;
    entry.stamp.id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(file);
}

DirEntry EntryOf(const WIN32_FIND_DATAW& data, const std::wstring& folder, bool stamped) {
  DirEntry entry;
  entry.name = reinterpret_cast<const char16_t*>(data.cFileName);
  entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.isRegular = !entry.isFolder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  entry.isLink = IsLink(data);
  entry.stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.stamp.modified = FileTimeValue(data.ftLastWriteTime);
  entry.stamp.changed = entry.stamp.modified;
  // Without stamped, a link keeps the attributes of its own record, which spares an open for each
  // link.
  if (stamped && entry.isLink) StampLinkTarget(folder + data.cFileName, entry);
  return entry;
}

std::wstring FolderWide(const char* cp932Folder) {
  auto wide = SjisToWide(cp932Folder);
  // An empty result stands for a failed conversion as well as for an empty path. StampFolderEntry
  // refuses both; List has already checked its pattern by then.
  if (!wide) return std::wstring();
  return std::wstring(wide->begin(), wide->end());
}

int List(const char* cp932Folder, bool stamped, std::vector<DirEntry>& entries) {
  entries.clear();
  // The folder ends with a backslash; the pattern takes every name in it.
  auto pattern = SjisToWide(std::string(cp932Folder) + "*.*");
  // The pattern holds at least "*.*", so an empty conversion can only mean that the path did not
  // convert.
  if (!pattern || pattern->empty()) return -1;
  const std::wstring folder = FolderWide(cp932Folder);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern->c_str()), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  do {
    std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
    if (name == u"." || name == u"..") continue;
    entries.push_back(EntryOf(data, folder, stamped));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}

}  // namespace

int ListFolder(const char* cp932Folder, std::vector<DirEntry>& entries) {
  return List(cp932Folder, false, entries);
}

int ListFolderStamped(const char* cp932Folder, std::vector<DirEntry>& entries) {
  return List(cp932Folder, true, entries);
}

int StampFolderEntry(const char* cp932Folder, std::u16string_view name, DirEntry& entry) {
  const std::wstring folder = FolderWide(cp932Folder);
  // A name with wildcards would list other entries.
  if (folder.empty() || name.empty() || name.find_first_of(u"*?") != std::u16string_view::npos) return -1;
  const std::wstring path = folder + std::wstring(name.begin(), name.end());
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  // Without wildcards there is at most one match, and data already holds it, so the search can end
  // before the record is used.
  FindClose(find);
  entry = EntryOf(data, folder, true);
  return 0;
}

int64_t StampClockNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now);
}

// 10000000 ticks of 100 nanoseconds make one second.
int64_t StampClockSecond() { return 10000000; }
