#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/fault_seam.h"
#include "platform/codepage.h"
#include "platform/dir_watch.h"
#include "platform/file_ops.h"
#include "platform/retry_posix.h"

namespace {

std::string Utf8(std::u16string_view path) { return Utf16ToUtf8(path).value_or(std::string()); }

// A name that is not UTF-8, shown: its UTF-8 characters as they are, every
// other byte as \xNN, so that two such names never look alike.
std::u16string EscapedName(std::string_view bytes) {
  return Utf8ToUtf16EachByteReplaced(bytes, [](unsigned char byte) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    return std::u16string{u'\\', u'x', kHex[byte >> 4], kHex[byte & 0xF]};
  });
}

class InotifyWatch : public FolderWatch {
 public:
  explicit InotifyWatch(int fd) : m_fd(fd) {}
  ~InotifyWatch() override { close(m_fd); }

  FolderEvents Wait(int timeoutMs) override {
    FolderEvents changes;
    pollfd p{m_fd, POLLIN, 0};
    // A signal ends the wait early (poll is never restarted), which is what
    // the caller wants: it looks at its stop flag.
    if (poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return changes;
    alignas(inotify_event) char buf[16 * 1024];
    for (;;) {
      ssize_t n = read(m_fd, buf, sizeof buf);
      if (n <= 0) break;
      for (char* at = buf; at < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(at);
        if (ev->mask & IN_Q_OVERFLOW) changes.unnamed = true;
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) changes.lost = true;
        if (ev->len > 0 && (ev->mask & (IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB))) {
          if (auto name = Utf8ToUtf16(ev->name)) changes.names.push_back(std::move(*name));
        }
        at += sizeof(inotify_event) + ev->len;
      }
    }
    return changes;
  }

 private:
  int m_fd;
};

}  // namespace

std::unique_ptr<FolderWatch> WatchFolder(std::u16string_view folder) {
  const std::string path = Utf8(folder);
  if (path.empty()) return nullptr;
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  const uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                        IN_MOVE_SELF | IN_ONLYDIR;
  if (inotify_add_watch(fd, path.c_str(), mask) < 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd);
}

int ListFolderItems(std::u16string_view folder, std::vector<FolderItem>& items) {
  items.clear();
  const std::string path = Utf8(folder);
  if (path.empty()) return -1;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto wide = Utf8ToUtf16(name);
    const bool notText = !wide;
    if (notText) wide = EscapedName(name);
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      isFolder = stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    items.push_back(FolderItem{std::move(*wide), isFolder, notText});
  }
  closedir(dir);
  return 0;
}

std::optional<EntryStamp> ReadEntryStamp(std::u16string_view path) {
  const std::string p = Utf8(path);
  struct stat st {};
  if (p.empty() || stat(p.c_str(), &st) != 0) return std::nullopt;
  EntryStamp stamp;
  stamp.size = st.st_size;
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.isFolder = S_ISDIR(st.st_mode);
  return stamp;
}

bool CanOpenForReading(std::u16string_view path) {
  const std::string p = Utf8(path);
  if (p.empty()) return false;
  int fd = RetryOnEintr([&] { return open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) return false;
  close(fd);
  return true;
}

WriterState IsBeingWritten(std::u16string_view path) {
  const std::string p = Utf8(path);
  if (p.empty()) return WriterState::kUnknown;
  int fd = RetryOnEintr([&] { return open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) return WriterState::kUnknown;
  // A read lease is refused (EAGAIN) while any descriptor has the file open
  // for writing. Held for no longer than this call: a writer that opens the
  // file meanwhile waits only for the release. Where leases are not allowed
  // (EACCES: another user's file without CAP_LEASE; EINVAL: NFS, FUSE, a
  // system with leases switched off) nothing is known.
  WriterState state = WriterState::kUnknown;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    state = WriterState::kNone;
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN) {
    state = WriterState::kWriting;
  }
  close(fd);
  return state;
}

int64_t FileTimeNowNs() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool IsWritableFolder(std::u16string_view path) {
  const std::string p = Utf8(path);
  struct stat st {};
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(p.c_str(), W_OK | X_OK) == 0;
}

bool IsSameEntry(std::u16string_view a, std::u16string_view b) {
  const std::string pa = Utf8(a), pb = Utf8(b);
  struct stat sa {}, sb {};
  if (pa.empty() || pb.empty() || stat(pa.c_str(), &sa) != 0 || stat(pb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

MoveResult MoveToNewName(std::u16string_view src, std::u16string_view dest) {
  const std::string from = Utf8(src), to = Utf8(dest);
  if (from.empty() || to.empty()) return MoveResult::kFailed;
  // The new name and the old one's going reach the disk before the caller
  // goes on to rely on them (the watch's journal names the archived report).
  auto durable = [&] {
    SyncNameOf(dest);
    SyncNameOf(src);
    return MoveResult::kMoved;
  };
  BeforeFileChange();
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return durable();
  if (errno == EEXIST) return MoveResult::kNameTaken;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: a hard link claims the
    // name just as surely, and fails when it is taken.
    BeforeFileChange();
    if (link(from.c_str(), to.c_str()) == 0) {
      BeforeFileChange();
      if (unlink(from.c_str()) == 0) return durable();
      BeforeFileChange();
      unlink(to.c_str());
      return MoveResult::kFailed;
    }
    if (errno == EEXIST) return MoveResult::kNameTaken;
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP) return MoveResult::kFailed;
  } else if (errno != EXDEV) {
    return MoveResult::kFailed;
  }
  // Another device (or no links at all): copy, then remove the source.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return MoveResult::kNameTaken;
  if (CopyNewFile(src, dest) != 0) return lstat(to.c_str(), &st) == 0 ? MoveResult::kNameTaken : MoveResult::kFailed;
  BeforeFileChange();
  if (unlink(from.c_str()) != 0) {
    BeforeFileChange();
    unlink(to.c_str());
    return MoveResult::kFailed;
  }
  return durable();
}

int AppendToFile(std::u16string_view path, std::string_view bytes) {
  const std::string p = Utf8(path);
  if (p.empty()) return -1;
  BeforeFileChange();
  int fd = RetryOnEintr([&] { return open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); });
  if (fd < 0) return -1;
  // One write: lines appended by two writers never interleave.
  BeforeFileChange();
  ssize_t n = RetryOnEintr([&] { return write(fd, bytes.data(), bytes.size()); });
  const bool ok = n == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok ? 0 : -1;
}
