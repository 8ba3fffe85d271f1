#include "platform/file_ops.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/codepage.h"

namespace {

int64_t g_WriteLimit = -1;

// Retries the call while it is interrupted by a signal.
template <typename Call>
auto RetryOnEintr(Call call) {
  for (;;) {
    auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}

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
  // Closes now so that a failing close (delayed write errors) can be seen.
  bool Close() {
    int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
  }

 private:
  int m_fd;
};

// The new name is on disk once its folder is: the input may be removed right
// after the copy. Best effort: some file systems cannot sync a folder.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  Fd dir(RetryOnEintr([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (dir.get() >= 0) fsync(dir.get());
}

}  // namespace

int CopyNewFile(std::u16string_view src, std::u16string_view dest) {
  auto srcPath = Utf16ToUtf8(src);
  auto destPath = Utf16ToUtf8(dest);
  if (!srcPath || !destPath || srcPath->empty() || destPath->empty()) return -1;

  // The source is opened first: a missing source must not leave an empty
  // file under the wanted name.
  Fd in(RetryOnEintr([&] { return open(srcPath->c_str(), O_RDONLY | O_CLOEXEC); }));
  if (in.get() < 0) return -1;
  struct stat st {};
  if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;

  // O_EXCL claims the name: it fails at once when anything, even a dangling
  // link, stands under it, and no other process can slip in between.
  Fd out(RetryOnEintr(
      [&] { return open(destPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
  if (out.get() < 0) return -1;

  bool ok = CopyData(in.get(), out.get()) && fsync(out.get()) == 0;
  if (ok) {
    // Like the Windows copy, the copy keeps the source's modification time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.get(), times);
  }
  if (!out.Close()) ok = false;
  if (!ok) {
    unlink(destPath->c_str());
    return -1;
  }
  SyncFolderOf(*destPath);
  return 0;
}

int RemoveFile(std::u16string_view path) {
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return -1;
  return unlink(utf8->c_str()) == 0 ? 0 : -1;
}

void SetCopyWriteLimitForTesting(int64_t bytes) { g_WriteLimit = bytes; }
