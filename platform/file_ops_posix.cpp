#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "platform/fault_seam.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/retry_posix.h"

namespace {

// Tests make copies fail as on a full disk once they have written this many
// bytes of a file (test/seams.h); negative: no fault.
int64_t g_WriteLimit = -1;

bool WriteAll(int fd, const char* data, size_t size, int64_t& written) {
  while (size > 0) {
    size_t chunk = size;
    if (g_WriteLimit >= 0) {
      if (written >= g_WriteLimit) {
        errno = ENOSPC;
        return false;
      }
      chunk = std::min<size_t>(chunk, static_cast<size_t>(g_WriteLimit - written));
    }
    BeforeFileChange();
    ssize_t n = RetryOnEintr([&] { return write(fd, data, chunk); });
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    written += n;
  }
  return true;
}

bool CopyData(int from, int to) {
  char buf[64 * 1024];
  int64_t written = 0;
  for (;;) {
    ssize_t n = RetryOnEintr([&] { return read(from, buf, sizeof buf); });
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buf, static_cast<size_t>(n), written)) return false;
  }
}

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new name is on disk once its folder is. Best effort: some file systems
// cannot sync a folder.
int SyncFolder(const std::string& folder) {
  Fd dir(RetryOnEintr([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  BeforeFileChange();
  return dir.get() >= 0 && fsync(dir.get()) == 0 ? 0 : -1;
}

// A move between folders takes the name out of one and puts it into the
// other: each folder keeps its part only once it is synced.
void SyncFoldersOfMove(const std::string& from, const std::string& to) {
  SyncFolder(FolderOf(to));
  if (FolderOf(from) != FolderOf(to)) SyncFolder(FolderOf(from));
}

std::optional<std::string> Utf8Path(std::u16string_view path) {
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return std::nullopt;
  return utf8;
}

std::string Ascii(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// 0 moved, 1 the name is taken, -1 the move cannot be made here.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
  BeforeFileChange();
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return 1;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  // File systems without the no-replace rename: a hard link is made only where
  // nothing stands, and the temporary name is dropped after it.
  BeforeFileChange();
  if (link(from.c_str(), to.c_str()) == 0) {
    BeforeFileChange();
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return 1;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
  // No links either (FAT): the name is claimed by an empty file of our own,
  // which the rename then replaces in one step.
  BeforeFileChange();
  Fd claim(RetryOnEintr([&] { return open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
  if (claim.get() < 0) return errno == EEXIST ? 1 : -1;
  BeforeFileChange();
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  BeforeFileChange();
  unlink(to.c_str());
  return -1;
}

// The name under which the system lets a file without a name be linked.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file without a name in folder, open for writing, or -1 where the file
// system offers none, or where it could not be given a name later.
int OpenUnnamed(const std::string& folder) {
  BeforeFileChange();
  const int fd = RetryOnEintr([&] { return open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666); });
  if (fd < 0) return -1;
  if (access(DescriptorPath(fd).c_str(), F_OK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string RandomNamePart() {
  static std::random_device device;
  static std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device() ^
                                   static_cast<uint64_t>(getpid()));
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(generator()));
  return buf;
}

StagedCopy::~StagedCopy() { Discard(); }

void StagedCopy::Discard() {
  if (!m_temp.empty()) {
    BeforeFileChange();
    if (auto path = Utf8Path(m_temp)) unlink(path->c_str());
    m_temp.clear();
  }
  if (m_handle >= 0) close(static_cast<int>(m_handle));
  m_handle = -1;
}

int StagedCopy::Stage(std::u16string_view src, std::u16string_view destination) {
  Discard();
  auto srcPath = Utf8Path(src);
  if (!srcPath) return -1;
  Fd in(RetryOnEintr([&] { return open(srcPath->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (in.get() < 0) return -1;
  struct stat st {};
  if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return StageWith(destination, [&](intptr_t handle) {
    const int out = static_cast<int>(handle);
    if (!CopyData(in.get(), out)) return false;
    // Like the Windows copy, the copy keeps the source's modification time;
    // set before the sync, so that the times reach the disk with the data.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    return true;
  });
}

int StagedCopy::StageBytes(std::string_view bytes, std::u16string_view destination) {
  Discard();
  return StageWith(destination, [&](intptr_t handle) {
    int64_t written = 0;
    return WriteAll(static_cast<int>(handle), bytes.data(), bytes.size(), written);
  });
}

int StagedCopy::StageWith(std::u16string_view destination, const std::function<bool(intptr_t)>& fill) {
  auto destPath = Utf8Path(destination);
  if (!destPath) return -1;
  const std::string folder = FolderOf(*destPath);
  std::string temp;  // stays empty for a file without a name
  int fd = m_staging == Staging::kUnnamedWhereOffered ? OpenUnnamed(folder) : -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = folder + "/" + Ascii(kTempPrefix) + RandomNamePart() + Ascii(kTempSuffix);
    BeforeFileChange();
    fd = RetryOnEintr([&] { return open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  Fd out(fd);
  // The lock tells a clean-up in another run that this copy is alive.
  if (!temp.empty()) flock(out.get(), LOCK_EX | LOCK_NB);

  struct stat staged {};
  if (fstat(out.get(), &staged) == 0) m_id = FileId{static_cast<uint64_t>(staged.st_dev), staged.st_ino};
  bool ok = fill(out.get());
  BeforeFileChange();
  ok = ok && fsync(out.get()) == 0;
  if (!ok) {
    BeforeFileChange();
    if (!temp.empty()) unlink(temp.c_str());
    return -1;
  }
  if (!temp.empty()) {
    auto wide = Utf8ToUtf16(temp);
    if (!wide) {
      BeforeFileChange();
      unlink(temp.c_str());
      return -1;
    }
    m_temp = std::move(*wide);
  }
  m_handle = out.release();
  return 0;
}

int StagedCopy::PlaceAs(std::u16string_view dest) {
  if (m_handle < 0) return -1;
  auto to = Utf8Path(dest);
  if (!to) return -1;
  // A name that anything stands under, even a dangling link, is taken.
  struct stat st;
  if (lstat(to->c_str(), &st) == 0) return -1;
  if (m_temp.empty()) {
    // A link never replaces: a name taken meanwhile fails it.
    const std::string self = DescriptorPath(static_cast<int>(m_handle));
    BeforeFileChange();
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to->c_str(), AT_SYMLINK_FOLLOW) != 0) return -1;
  } else {
    auto from = Utf8Path(m_temp);
    if (!from || MoveWithoutReplacing(*from, *to) != 0) return -1;
  }
  m_temp.clear();
  if (m_handle >= 0) close(static_cast<int>(m_handle));
  m_handle = -1;
  SyncFolder(FolderOf(*to));
  return 0;
}

int CopyNewFile(std::u16string_view src, std::u16string_view dest) {
  auto destPath = Utf8Path(dest);
  if (!destPath) return -1;
  struct stat st;
  if (lstat(destPath->c_str(), &st) == 0) return -1;
  StagedCopy copy;
  if (copy.Stage(src, dest) != 0) return -1;
  return copy.PlaceAs(dest);
}

int RemoveStaleTempSiblings(std::u16string_view folder) {
  auto path = Utf16ToUtf8(folder);
  if (!path) return 0;
  std::string dirPath = path->empty() ? "./" : *path;
  if (dirPath.back() != '/') dirPath += '/';
  DIR* dir = opendir(dirPath.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    auto name = Utf8ToUtf16(entry->d_name);
    if (!name || !IsTempSiblingName(*name)) continue;
    const std::string full = dirPath + entry->d_name;
    Fd fd(RetryOnEintr([&] { return open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); }));
    if (fd.get() < 0) continue;
    // A copy that is still being written holds its lock.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat opened, named;
    if (fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || lstat(full.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
      continue;
    BeforeFileChange();
    if (unlink(full.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

int MoveNoReplace(std::u16string_view src, std::u16string_view dest) {
  auto from = Utf8Path(src);
  auto to = Utf8Path(dest);
  if (!from || !to) return -1;
  struct stat st;
  if (lstat(to->c_str(), &st) == 0) return -1;
  if (MoveWithoutReplacing(*from, *to) != 0) return -1;
  SyncFoldersOfMove(*from, *to);
  return 0;
}

int MoveReplacing(std::u16string_view src, std::u16string_view dest) {
  auto from = Utf8Path(src);
  auto to = Utf8Path(dest);
  if (!from || !to) return -1;
  BeforeFileChange();
  if (rename(from->c_str(), to->c_str()) != 0) return -1;
  SyncFoldersOfMove(*from, *to);
  return 0;
}

int LinkFile(std::u16string_view existing, std::u16string_view newPath) {
  auto from = Utf8Path(existing);
  auto to = Utf8Path(newPath);
  if (!from || !to) return -1;
  BeforeFileChange();
  // A symbolic link stands for its target: a link to the link itself would
  // lead nowhere from another folder when it is relative.
  return linkat(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
}

int WriteWholeFile(std::u16string_view path, std::string_view bytes) {
  auto to = Utf8Path(path);
  if (!to) return -1;
  const std::string folder = FolderOf(*to);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = folder + "/" + Ascii(kTempPrefix) + RandomNamePart() + Ascii(kTempSuffix);
    BeforeFileChange();
    fd = RetryOnEintr([&] { return open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  Fd out(fd);
  flock(out.get(), LOCK_EX | LOCK_NB);
  int64_t written = 0;
  bool ok = WriteAll(out.get(), bytes.data(), bytes.size(), written);
  BeforeFileChange();
  ok = ok && fsync(out.get()) == 0;
  if (ok) {
    BeforeFileChange();
    ok = rename(temp.c_str(), to->c_str()) == 0;
  }
  if (!ok) {
    BeforeFileChange();
    unlink(temp.c_str());
    return -1;
  }
  SyncFolder(folder);
  return 0;
}

int RemoveFile(std::u16string_view path) {
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return -1;
  BeforeFileChange();
  return unlink(utf8->c_str()) == 0 ? 0 : -1;
}

int SyncNameOf(std::u16string_view path) {
  auto utf8 = Utf8Path(path);
  if (!utf8) return -1;
  std::string name = *utf8;
  // A folder's own name, given with its separator, lies in the folder above.
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return SyncFolder(FolderOf(name));
}

int RemoveFileDurably(std::u16string_view path) {
  if (RemoveFile(path) != 0) return -1;
  SyncNameOf(path);
  return 0;
}

bool FileIdOf(std::u16string_view path, FileId& id, bool followLinks) {
  auto utf8 = Utf8Path(path);
  struct stat st;
  if (!utf8 || (followLinks ? stat(utf8->c_str(), &st) : lstat(utf8->c_str(), &st)) != 0) return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), st.st_ino};
  return true;
}

bool SameFile(std::u16string_view a, std::u16string_view b) {
  auto pa = Utf8Path(a);
  auto pb = Utf8Path(b);
  struct stat sa, sb;
  return pa && pb && lstat(pa->c_str(), &sa) == 0 && lstat(pb->c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void SetCopyWriteLimitForTesting(int64_t bytes) { g_WriteLimit = bytes; }

bool PathExists(std::u16string_view path) {
  auto utf8 = Utf8Path(path);
  struct stat st;
  return utf8 && lstat(utf8->c_str(), &st) == 0;
}

bool FileSizeAndTime(std::u16string_view path, int64_t& size, int64_t& modified) {
  auto utf8 = Utf8Path(path);
  struct stat st;
  if (!utf8 || stat(utf8->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  modified = st.st_mtim.tv_sec;
  return true;
}

EntryKind EntryKindOf(std::u16string_view path) {
  auto utf8 = Utf8Path(path);
  struct stat st;
  if (!utf8 || lstat(utf8->c_str(), &st) != 0) return EntryKind::kNone;
  if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

bool ResolveFolder(std::u16string_view folder, std::u16string& resolved) {
  auto utf8 = Utf8Path(folder);
  if (!utf8) return false;
  char* real = realpath(utf8->c_str(), nullptr);
  if (real == nullptr) return false;
  std::string text(real);
  std::free(real);
  struct stat st;
  if (stat(text.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (text.back() != '/') text += '/';
  auto wide = Utf8ToUtf16(text);
  if (!wide) return false;
  resolved = std::move(*wide);
  return true;
}
