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

InstanceLockResult AcquireInstanceLock(const char* name) {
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
  return InstanceLockResult::kAcquired;
}

void ReleaseInstanceLock() {
  if (g_lockFd >= 0) {
    close(g_lockFd);
    g_lockFd = -1;
  }
}
