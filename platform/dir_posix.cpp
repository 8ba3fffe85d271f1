/*
 * Lists folders and stamps their entries with the POSIX directory and status calls. A folder path
 * goes from code page 932 through UTF-16 to UTF-8 before it is opened, and entry names come back
 * from UTF-8 to UTF-16. The full listing and the single-entry lookup share one classifier, which
 * works relative to the open folder's descriptor and asks for a status only when the record leaves
 * the type open or a stamp is wanted.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/dir.h"

namespace {

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

void TakeStatus(const struct stat& st, DirEntry& entry) {
  entry.isFolder = S_ISDIR(st.st_mode);
  entry.isRegular = S_ISREG(st.st_mode);
  entry.stamp.size = static_cast<uint64_t>(st.st_size);
  entry.stamp.modified = Nanoseconds(st.st_mtim);
  entry.stamp.changed = Nanoseconds(st.st_ctim);
  entry.stamp.id = static_cast<uint64_t>(st.st_ino);
}

// What the entry is, from the listing's type where it tells enough; some file
// systems leave the type open, and a link counts as what it names. With
// stamped, every entry gets its status. False when the entry went away.
bool Classify(int folderFd, const char* name, unsigned char type, bool stamped, DirEntry& entry) {
  // The listing's type settles it without a status call; the stamp stays zero.
  if (!stamped && type != DT_UNKNOWN && type != DT_LNK) {
    entry.isFolder = type == DT_DIR;
    entry.isRegular = type == DT_REG;
    return true;
  }
  // A stamped entry of plain type, such as DT_REG, takes neither branch below and gets its status
  // from the last fstatat.
  struct stat st;
  if (type == DT_LNK) {
    entry.isLink = true;
  } else if (type == DT_UNKNOWN) {
    // The entry itself is looked at first, since a call that follows links would hide that it is
    // one.
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.isLink = S_ISLNK(st.st_mode);
    if (!entry.isLink) {
      TakeStatus(st, entry);
      return true;
    }
  }
  // A link that names nothing is neither folder nor file.
  if (fstatat(folderFd, name, &st, 0) != 0) return true;
  TakeStatus(st, entry);
  return true;
}

std::optional<std::string> FolderUtf8(const char* cp932Folder) {
  auto wide = SjisToWide(cp932Folder);
  // An empty result from a path that was not empty means it did not convert. A path that was empty
  // to begin with is valid and becomes the current folder below.
  if (!wide || (wide->empty() && cp932Folder[0] != '\0')) return std::nullopt;
  auto folder = Utf16ToUtf8(*wide);
  if (!folder) return std::nullopt;
  if (folder->empty()) return std::string(".");
  return folder;
}

int List(const char* cp932Folder, bool stamped, std::vector<DirEntry>& entries) {
  entries.clear();
  auto folder = FolderUtf8(cp932Folder);
  if (!folder) return -1;
  DIR* dir = opendir(folder->c_str());
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto wideName = Utf8ToUtf16(name);
    if (!wideName) continue;
    DirEntry listed;
    listed.name = std::move(*wideName);
    if (Classify(dirfd(dir), entry->d_name, entry->d_type, stamped, listed)) entries.push_back(std::move(listed));
  }
  closedir(dir);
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
  auto folder = FolderUtf8(cp932Folder);
  auto utf8Name = Utf16ToUtf8(name);
  if (!folder || !utf8Name || utf8Name->empty()) return -1;
  const int fd = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Classify sets isLink only for links and may leave the stamp alone, so values from an earlier
  // use must go first.
  entry = DirEntry();
  entry.name = std::u16string(name);
  // DT_UNKNOWN sends Classify to the lookup that reports a missing entry. A link whose target is
  // gone still counts as there, with isLink set and a zero stamp.
  const bool there = Classify(fd, utf8Name->c_str(), DT_UNKNOWN, true, entry);
  close(fd);
  return there ? 0 : -1;
}

int64_t StampClockNow() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

int64_t StampClockSecond() { return 1000000000; }
