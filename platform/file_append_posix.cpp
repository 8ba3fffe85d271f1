#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/fault_seam.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/file_append.h"
#include "platform/retry_posix.h"
#include "platform/stop_request.h"

namespace {

// The lock, waited for up to wait; false when another holder keeps it that
// long or a stop is requested meanwhile.
bool LockWithin(int fd, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (StopRequested() || std::chrono::steady_clock::now() >= until) return false;
    usleep(20 * 1000);
  }
}

std::string ReadAt(int fd, int64_t offset, int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  const ssize_t n = RetryOnEintr([&] { return pread(fd, bytes.data(), bytes.size(), offset); });
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

int AppendAllOrNothing(const char* cp932Path, std::string_view headingIfNew, std::string_view record,
                       AppendSeam* seam, const std::function<void(int64_t)>& beforeWrite, const AppendCheck& check) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || wide->empty()) return -1;
  auto path = Utf16ToUtf8(*wide);
  if (!path) return -1;
  if (seam != nullptr && !seam->MayOpen()) return -1;

  bool created = false;
  int fd = -1;
  struct stat st {};
  // An edit of the file (an undo taking rows out) may move a new file over
  // the name while we wait for the lock: the row then goes into that one.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // Most appends find the file there.
    created = false;
    fd = RetryOnEintr([&] { return open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); });
    if (fd < 0 && errno == ENOENT) {
      created = true;
      BeforeFileChange();
      fd = RetryOnEintr([&] { return open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
      if (fd < 0 && errno == EEXIST) {
        // Made by another run in between.
        created = false;
        fd = RetryOnEintr([&] { return open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); });
      }
    }
    if (fd < 0) return -1;
    // Appenders in other runs wait their turn, so that the length read here is
    // the one the write extends.
    if (!LockWithin(fd, seam != nullptr ? seam->LockWait() : std::chrono::seconds(30))) {
      close(fd);
      if (created) {
        BeforeFileChange();
        unlink(path->c_str());
      }
      return kAppendBusy;
    }
    struct stat named {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return -1;
    }
    if (lstat(path->c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return -1;
  const off_t before = st.st_size;
  std::string text;
  if (before == 0) {
    text.append(headingIfNew);
  } else if (check) {
    const int64_t look = std::min<int64_t>(before, kAppendLookBytes);
    std::string prefix;
    if (!check(ReadAt(fd, 0, look), ReadAt(fd, before - look, look), before, prefix)) {
      close(fd);
      return kAppendRefused;
    }
    text.append(prefix);
  }
  if (beforeWrite) beforeWrite(static_cast<int64_t>(before) + static_cast<int64_t>(text.size()));
  text.append(record);

  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t allowed = seam != nullptr ? seam->BytesBeforeFailure(size) : size;
  ssize_t written = -1;
  if (allowed > 0) {
    const size_t chunk = static_cast<size_t>(allowed < size ? allowed : size);
    BeforeFileChange();
    written = RetryOnEintr([&] { return pwrite(fd, text.data(), chunk, before); });
  }
  BeforeFileChange();
  bool ok = written == static_cast<ssize_t>(size) && fdatasync(fd) == 0;
  if (!ok) {
    // Half a row would glue the next row to it: the file goes back to what it was.
    if (created) {
      BeforeFileChange();
      unlink(path->c_str());
    } else {
      BeforeFileChange();
      RetryOnEintr([&] { return ftruncate(fd, before); });
    }
  }
  close(fd);
  // A file the append made is kept by a cut only once its folder is synced.
  if (ok && created) SyncNameOf(*wide);
  return ok ? 0 : kAppendFailed;
}
