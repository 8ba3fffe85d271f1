#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/codepage.h"
#include "platform/file_append.h"
#include "platform/retry_posix.h"
#include "platform/sjis.h"

int AppendAllOrNothing(const char* cp932Path, std::string_view headingIfNew, std::string_view record,
                       AppendSeam* seam, const std::function<void(int64_t)>& beforeWrite) {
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
    RetryOnEintr([&] { return flock(fd, LOCK_EX); });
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
  if (before == 0) text.append(headingIfNew);
  text.append(record);

  if (beforeWrite) beforeWrite(static_cast<int64_t>(before));
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t allowed = seam != nullptr ? seam->BytesBeforeFailure(size) : size;
  ssize_t written = -1;
  if (allowed > 0) {
    const size_t chunk = static_cast<size_t>(allowed < size ? allowed : size);
    written = RetryOnEintr([&] { return pwrite(fd, text.data(), chunk, before); });
  }
  bool ok = written == static_cast<ssize_t>(size) && fdatasync(fd) == 0;
  if (!ok) {
    // Half a row would glue the next row to it: the file goes back to what it was.
    if (created) {
      unlink(path->c_str());
    } else {
      RetryOnEintr([&] { return ftruncate(fd, before); });
    }
  }
  close(fd);
  return ok ? 0 : -1;
}
