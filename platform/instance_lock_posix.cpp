#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/fault_seam.h"
#include "platform/instance_lock.h"

namespace {

int g_lockFd = -1;

// The user's runtime folder when the session has one, else /tmp with the
// user's id in the name so that two users never block each other.
std::string LockPath(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(runtime) + "/" + name + ".lock";
  return std::string("/tmp/") + name + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

InstanceLockResult AcquireInstanceLock(const char* name, std::string_view what) {
  if (g_lockFd >= 0) return InstanceLockResult::kAcquired;
  // O_CLOEXEC: a converter that outlives us must not keep holding the lock.
  BeforeFileChange();
  int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLockResult::kUnavailable;
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kUnavailable;
  }
  g_lockFd = fd;
  // The note is a courtesy: a lock without it still locks.
  std::string note = std::to_string(getpid());
  if (!what.empty()) note += " " + std::string(what.substr(0, 400));
  note += "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, note.data(), note.size(), 0);
  return InstanceLockResult::kAcquired;
}

std::string InstanceLockHolder(const char* name) {
  int fd = open(LockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::string();
  char buf[512];
  const ssize_t n = pread(fd, buf, sizeof buf, 0);
  close(fd);
  if (n <= 0) return std::string();
  std::string note(buf, static_cast<size_t>(n));
  note = note.substr(0, note.find('\n'));
  return note;
}

void ReleaseInstanceLock() {
  if (g_lockFd >= 0) {
    close(g_lockFd);
    g_lockFd = -1;
  }
}
