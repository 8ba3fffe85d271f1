#include "platform/fault_seam.h"
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/codepage.h"

extern char** environ;

const char kConverterProgramName[] = "xdoc2txt";

namespace {

// Spawn settings shared by every child: input and output go nowhere (there
// is no window to show them), none of our descriptors leak into the child,
// and the child starts with default signal handling and an empty mask (but
// for what BlockInChild adds).
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&m_actions);
    posix_spawnattr_init(&m_attr);
    posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&m_actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    sigemptyset(&m_mask);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&m_attr, &all);
    m_flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ChangeFolder(const std::string& folder) {
    return posix_spawn_file_actions_addchdir_np(&m_actions, folder.c_str()) == 0;
  }
  void AddFlags(short flags) { m_flags = static_cast<short>(m_flags | flags); }
  // The child starts with sig blocked, and keeps it so in the program it runs.
  void BlockInChild(int sig) { sigaddset(&m_mask, sig); }

  const posix_spawn_file_actions_t* actions() const { return &m_actions; }
  const posix_spawnattr_t* attr() {
    posix_spawnattr_setsigmask(&m_attr, &m_mask);
    posix_spawnattr_setflags(&m_attr, m_flags);
    return &m_attr;
  }

 private:
  posix_spawn_file_actions_t m_actions;
  posix_spawnattr_t m_attr;
  sigset_t m_mask;
  short m_flags = 0;
};

std::vector<char*> ArgumentVector(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Reap child if forgotten: a thread of its own waits for it, so a child that
// outlives our interest never lingers as a zombie.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until we end.
  }
}

// How often the caller's whileWaiting runs while the child works: often
// enough for a window to repaint smoothly.
constexpr std::chrono::milliseconds kWhileWaitingSlice(20);

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline, bool sliced) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(sliced ? std::min(left, kWhileWaitingSlice).count() : left.count());
}

// True when the child has ended and has been reaped (or someone else reaped
// it: ECHILD when the host ignores SIGCHLD, and then its status is unknown:
// -1). exitStatus, when given, gets the status waitpid gave.
bool Reaped(pid_t pid, int options, int* exitStatus = nullptr) {
  for (;;) {
    int status;
    const pid_t r = waitpid(pid, &status, options);
    if (r == pid) {
      if (exitStatus != nullptr) *exitStatus = status;
      return true;
    }
    if (r == 0) return false;
    if (errno != EINTR) {
      if (exitStatus != nullptr) *exitStatus = -1;
      return true;
    }
  }
}

// For kernels without process descriptors (before Linux 5.3): look at the
// child now and then.
bool WaitByLooking(pid_t pid, Clock::time_point deadline, const std::function<void()>& whileWaiting,
                   int* exitStatus) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (Reaped(pid, WNOHANG, exitStatus)) return true;
    if (whileWaiting) whileWaiting();
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// True when the child ended within the time and has been reaped. The child's
// process descriptor becomes readable the moment it ends, so the wait ends
// then too, not at the next look.
bool WaitWithLimit(pid_t pid, unsigned waitMilliseconds, const std::function<void()>& whileWaiting,
                   int* exitStatus = nullptr) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return WaitByLooking(pid, deadline, whileWaiting, exitStatus);
  bool ended = false;
  for (;;) {
    pollfd child{pidfd, POLLIN, 0};
    const int r = poll(&child, 1, MillisecondsLeft(deadline, static_cast<bool>(whileWaiting)));
    if (r > 0) {
      ended = Reaped(pid, 0, exitStatus);
      break;
    }
    if (r < 0 && errno != EINTR) {
      close(pidfd);
      return WaitByLooking(pid, deadline, whileWaiting, exitStatus);
    }
    if (whileWaiting) whileWaiting();
    if (Clock::now() >= deadline) {
      // One last look: it may have ended while whileWaiting ran.
      ended = Reaped(pid, WNOHANG, exitStatus);
      break;
    }
  }
  close(pidfd);
  return ended;
}

std::optional<std::string> AbsoluteUtf8(std::u16string_view path) {
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return std::nullopt;
  // The child resolves a relative program path after it has changed folder;
  // the program is meant relative to ours.
  if ((*utf8)[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    *utf8 = std::string(cwd) + "/" + *utf8;
  }
  return utf8;
}

}  // namespace

int RunProgram(const ChildProgram& child, unsigned waitMilliseconds, const std::function<void()>& whileWaiting) {
  auto program = AbsoluteUtf8(child.program);
  if (!program) return -1;
  std::vector<std::string> args{*program};
  for (const auto& a : child.arguments) {
    auto utf8 = Utf16ToUtf8(a);
    if (!utf8) return -1;
    args.push_back(*utf8);
  }
  SpawnSetup setup;
  // A process group of its own: Ctrl-C at the terminal asks the batch to stop
  // after this report, and must not kill the converter in the middle of it.
  // The child joins its group only after it has begun in ours, so a Ctrl-C
  // in that moment reaches it too; SIGINT blocked from its first instruction
  // stays pending, harmless, instead of ending it as soon as it runs.
  setup.AddFlags(POSIX_SPAWN_SETPGROUP);
  setup.BlockInChild(SIGINT);
  if (!child.currentFolder.empty()) {
    auto folder = Utf16ToUtf8(child.currentFolder);
    if (!folder || !setup.ChangeFolder(*folder)) return -1;
  }
  std::vector<char*> argv = ArgumentVector(args);
  pid_t pid;
  BeforeFileChange();
  if (posix_spawn(&pid, program->c_str(), setup.actions(), setup.attr(), argv.data(), environ) != 0)
    return -1;
  if (!WaitWithLimit(pid, waitMilliseconds, whileWaiting)) ReapInBackground(pid);
  return 0;
}

bool OpenWithDesktop(std::u16string_view pathOrAddress, unsigned waitMilliseconds,
                     const std::function<void()>& whileWaiting) {
  auto target = Utf16ToUtf8(pathOrAddress);
  if (!target) return false;
  std::vector<std::string> args{"xdg-open", *target};
  SpawnSetup setup;
  // A session of its own: the viewer lives on when our terminal goes away.
  setup.AddFlags(POSIX_SPAWN_SETSID);
  std::vector<char*> argv = ArgumentVector(args);
  pid_t pid;
  BeforeFileChange();
  if (posix_spawnp(&pid, "xdg-open", setup.actions(), setup.attr(), argv.data(), environ) != 0) return false;
  // The opener ends at once with a failure when it finds no program for the
  // file; one that is still running has started it (a plain desktop's opener
  // stays with the browser).
  int status = 0;
  if (waitMilliseconds == 0 || !WaitWithLimit(pid, waitMilliseconds, whileWaiting, &status)) {
    ReapInBackground(pid);
    return true;
  }
  return status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
