#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_seam.h"
#include "platform/codepage.h"
#include "platform/file_lock.h"

FileLock::~FileLock() { Unlock(); }

void FileLock::Unlock() {
  if (m_handle == -1) return;
  // Let go of the lock itself before the descriptor: a child being started on
  // another thread holds a copy of the descriptor until its exec, and the
  // lock would stay with that copy, so that our own next claim of the file
  // found it held elsewhere.
  flock(static_cast<int>(m_handle), LOCK_UN);
  close(static_cast<int>(m_handle));
  m_handle = -1;
}

FileLockResult FileLock::Lock(std::u16string_view path, bool create) {
  Unlock();
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return FileLockResult::kFailed;
  const int flags = create ? O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW : O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do {
    fd = open(utf8->c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? FileLockResult::kMissing : FileLockResult::kFailed;
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? FileLockResult::kHeldElsewhere : FileLockResult::kFailed;
  }
  // The holder before us may have removed or replaced the file while we
  // waited for the lock: what we hold must still be what the name names.
  struct stat held, named;
  if (fstat(fd, &held) != 0 || stat(utf8->c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    close(fd);
    return FileLockResult::kMissing;
  }
  m_handle = fd;
  return FileLockResult::kLocked;
}

int FileLock::Sync() {
  if (m_handle == -1) return -1;
  BeforeFileChange();
  return fdatasync(static_cast<int>(m_handle)) == 0 ? 0 : -1;
}

int FileLock::Empty() {
  if (m_handle == -1) return -1;
  int r;
  do {
    BeforeFileChange();
    r = ftruncate(static_cast<int>(m_handle), 0);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

int FileLock::Append(std::string_view bytes, int64_t end) {
  if (m_handle == -1) return -1;
  const int fd = static_cast<int>(m_handle);
  if (end < 0) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    end = st.st_size;
  }
  ssize_t n;
  do {
    BeforeFileChange();
    n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(end));
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(bytes.size())) {
    BeforeFileChange();
    if (ftruncate(fd, static_cast<off_t>(end)) != 0) return -1;
    return -1;
  }
  return 0;
}
