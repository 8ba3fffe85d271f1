#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/codepage.h"
#include "platform/fault_seam.h"
#include "platform/file_edit.h"
#include "platform/file_ops.h"
#include "platform/retry_posix.h"
#include "platform/stop_request.h"

namespace {

bool ReadAll(int fd, std::string& bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = RetryOnEintr([&] { return pread(fd, bytes.data() + done, bytes.size() - done, done); });
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    BeforeFileChange();
    const ssize_t n = RetryOnEintr([&] { return write(fd, bytes.data() + done, bytes.size() - done); });
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

void SyncFolderOf(const std::string& path) {
  const int dir = RetryOnEintr([&] { return open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (dir < 0) return;
  BeforeFileChange();
  fsync(dir);
  close(dir);
}

}  // namespace

FileEditResult EditLockedFile(const char* cp932Path,
                              const std::function<FileEdit(const std::string& bytes, std::string& out)>& edit,
                              std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  auto wide = SjisToWide(cp932Path);
  auto path = wide ? Utf16ToUtf8(*wide) : std::nullopt;
  if (!path || path->empty()) return FileEditResult::kFailed;
  // The name may be moved over while we wait for the lock (another edit):
  // then the file we hold is no longer the summary and we open it again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // O_NONBLOCK: a pipe under the name is never waited on.
    const int fd = RetryOnEintr([&] { return open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); });
    if (fd < 0) return errno == ENOENT ? FileEditResult::kMissing : FileEditResult::kFailed;
    struct stat kind {};
    if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
      close(fd);
      return FileEditResult::kFailed;
    }
    // Waited for as an append waits: bounded, and a stop ends the wait.
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if ((errno != EWOULDBLOCK && errno != EINTR) || StopRequested() || std::chrono::steady_clock::now() >= until) {
        close(fd);
        return FileEditResult::kBusy;
      }
      usleep(20 * 1000);
    }
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || lstat(path->c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    std::string bytes;
    if (!ReadAll(fd, bytes)) {
      close(fd);
      return FileEditResult::kFailed;
    }
    std::string out;
    const FileEdit what = edit(bytes, out);
    bool ok = true;
    if (what == FileEdit::kRemove) {
      BeforeFileChange();
      ok = unlink(path->c_str()) == 0;
      if (ok) SyncFolderOf(*path);
    } else if (what == FileEdit::kReplace && out != bytes) {
      if (out.size() < bytes.size() && bytes.compare(0, out.size(), out) == 0) {
        // Cut back in place: one step, and appenders waiting for the lock
        // then extend the shorter file.
        BeforeFileChange();
        ok = RetryOnEintr([&] { return ftruncate(fd, static_cast<off_t>(out.size())); }) == 0 && fdatasync(fd) == 0;
      } else {
        const std::string temp = FolderOf(*path) + "/.nlv-" + RandomNamePart() + ".part";
        BeforeFileChange();
        const int tfd =
            RetryOnEintr([&] { return open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, held.st_mode & 0777); });
        // The lock tells another run's clean-up of temporary siblings that
        // this one is alive.
        if (tfd >= 0) flock(tfd, LOCK_EX | LOCK_NB);
        ok = tfd >= 0 && WriteAll(tfd, out);
        BeforeFileChange();
        ok = ok && fsync(tfd) == 0;
        if (tfd >= 0) close(tfd);
        // Appenders that opened the file before the move find, once they
        // have the lock, that the name leads elsewhere, and open it again.
        BeforeFileChange();
        ok = ok && rename(temp.c_str(), path->c_str()) == 0;
        if (!ok) unlink(temp.c_str());
        if (ok) SyncFolderOf(*path);
      }
    }
    close(fd);
    return ok ? FileEditResult::kDone : FileEditResult::kFailed;
  }
  return FileEditResult::kFailed;
}
