#include "platform/fault_seam.h"
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/codepage.h"

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

extern char** environ;

const char kConverterProgramName[] = "xdoc2txt";

namespace {

// Spawn settings of the desktop's opener: input and output go nowhere (there
// is no window to show them), none of our descriptors leak into it, and it
// starts with default signal handling and an empty mask.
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

  void AddFlags(short flags) { m_flags = static_cast<short>(m_flags | flags); }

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

// What the wait calls every few milliseconds: true ends the wait at once,
// the child still running.
using WaitTick = std::function<bool()>;

// For kernels without process descriptors (before Linux 5.3): look at the
// child now and then.
bool WaitByLooking(pid_t pid, Clock::time_point deadline, const WaitTick& tick, int* exitStatus) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (Reaped(pid, WNOHANG, exitStatus)) return true;
    if (tick && tick()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// True when the child ended within the time and has been reaped. The child's
// process descriptor becomes readable the moment it ends, so the wait ends
// then too, not at the next look.
bool WaitWithLimit(pid_t pid, unsigned waitMilliseconds, const WaitTick& tick, int* exitStatus = nullptr) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return WaitByLooking(pid, deadline, tick, exitStatus);
  bool ended = false;
  for (;;) {
    pollfd child{pidfd, POLLIN, 0};
    const int r = poll(&child, 1, MillisecondsLeft(deadline, static_cast<bool>(tick)));
    if (r > 0) {
      ended = Reaped(pid, 0, exitStatus);
      break;
    }
    if (r < 0 && errno != EINTR) {
      close(pidfd);
      return WaitByLooking(pid, deadline, tick, exitStatus);
    }
    const bool cut = tick && tick();
    if (cut || Clock::now() >= deadline) {
      // One last look: it may have ended while the tick ran.
      ended = Reaped(pid, WNOHANG, exitStatus);
      break;
    }
  }
  close(pidfd);
  return ended;
}

// The processes below root that have not ended yet (zombies are done: they
// start nothing), found through /proc by each one's parent.
std::vector<pid_t> LivingDescendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const char* paren = std::strrchr(stat, ')');
    char state = 0;
    long parent = 0;
    if (paren == nullptr || std::sscanf(paren + 1, " %c %ld", &state, &parent) != 2) continue;
    if (state == 'Z' || state == 'X') continue;
    children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
  }
  closedir(proc);
  std::vector<pid_t> found;
  std::vector<pid_t> next{root};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      found.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return found;
}

// Ends the child and everything it started. The child is its own subreaper
// (BecomeChild), so a helper whose parent ended, in a session of its own or
// not, is still found below it as long as it lives: it is held still first,
// so that it starts nothing new, its descendants are killed until none is
// left, and then it, with its process group.
void EndProcessTree(pid_t pid) {
  kill(pid, SIGSTOP);
  for (int round = 0; round < 500; ++round) {
    const std::vector<pid_t> living = LivingDescendants(pid);
    if (living.empty()) break;
    for (pid_t descendant : living) kill(descendant, SIGKILL);
    // A killed process is gone once the system has run its end.
    std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 0 : 1));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// What the child does between its start and exec: it shares our memory until
// then (see StartChild), so only calls that are safe there (no allocation, no
// locks, nothing of ours changed). A failure sends errno through report and
// ends the child.
[[noreturn]] void BecomeChild(pid_t parent, const char* program, char* const* argv, const char* folder,
                              const char* errorFile, int report) {
  auto fail = [&report]() {
    const int e = errno;
    while (write(report, &e, sizeof e) < 0 && errno == EINTR) {
    }
    _exit(127);
  };
  // Default handling for every signal, as a freshly started program expects.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(sig, &action, nullptr);
  }
  // It ends with the thread that waits for it: a killed run leaves no
  // converter behind to write a text after the next start has cleaned up.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  // Its orphans stay below it (the setting outlives the exec), so that
  // ending it finds every helper it started, wherever that went.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (getppid() != parent) _exit(127);
  // A process group of its own: Ctrl-C at the terminal asks the batch to stop
  // after this report, and must not kill the converter in the middle of it.
  setpgid(0, 0);
  // The report pipe goes to descriptor 3, above the three standard ones.
  int moved = fcntl(report, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) fail();
  report = moved;
  const int nothingIn = open("/dev/null", O_RDONLY);
  const int nothingOut = open("/dev/null", O_WRONLY);
  const int errors = errorFile != nullptr ? open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600) : nothingOut;
  if (nothingIn < 0 || nothingOut < 0 || errors < 0) fail();
  if (dup2(nothingIn, 0) < 0 || dup2(nothingOut, 1) < 0 || dup2(errors, 2) < 0) fail();
  if (report != 3) {
    if (dup2(report, 3) < 0) fail();
    report = 3;
    fcntl(report, F_SETFD, FD_CLOEXEC);
  }
  // None of our other descriptors leak into the child.
  if (syscall(SYS_close_range, 4U, ~0U, 0U) != 0) {
    for (int fd = 4; fd < 4096; ++fd) close(fd);
  }
  if (folder != nullptr && chdir(folder) != 0) fail();
  // SIGINT stays blocked, harmlessly pending, for a Ctrl-C that reached the
  // child before it had its own group.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execve(program, argv, environ);
  fail();
  _exit(127);
}

struct ChildStart {
  pid_t parent;
  const char* program;
  char* const* argv;
  const char* folder;
  const char* errorFile;
  int report[2];
};

int ChildMain(void* arg) {
  const ChildStart& start = *static_cast<const ChildStart*>(arg);
  close(start.report[0]);
  BecomeChild(start.parent, start.program, start.argv, start.folder, start.errorFile, start.report[1]);
}

constexpr size_t kChildStack = 256 * 1024;

// The children's stack of one thread, kept for its later starts (a thread
// starts one child at a time): mapping and unmapping one a start made every
// other thread of ours flush its address cache, once a report.
class ChildStack {
 public:
  ~ChildStack() {
    if (m_base != MAP_FAILED) munmap(m_base, kChildStack);
  }
  void* Get() {
    if (m_base == MAP_FAILED)
      m_base = mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    return m_base;
  }

 private:
  void* m_base = MAP_FAILED;
};

// Starts the program; -1 when it could not be (errno of the child's failure
// is not kept: a start that fails is a failure, whatever the cause). The
// child runs in our memory on a stack of its own while we wait, until its
// exec (as posix_spawn does): no copy of our pages is made, and none of ours
// has to be copied again when we write to it after the start. The converter
// starts once a report, so this is most of what a start costs us.
pid_t StartChild(const std::string& program, std::vector<char*>& argv, const std::string* folder,
                 const std::string* errorFile) {
  thread_local ChildStack childStack;
  void* stack = childStack.Get();
  if (stack == MAP_FAILED) return -1;
  ChildStart start{getpid(), program.c_str(), argv.data(), folder != nullptr ? folder->c_str() : nullptr,
                   errorFile != nullptr ? errorFile->c_str() : nullptr, {-1, -1}};
  if (pipe2(start.report, O_CLOEXEC) != 0) return -1;
  // No signal handler of ours may run in the child before it has reset them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  BeforeFileChange();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers keep books on our memory that a child running in it would
  // write to: a copy of the process there, as fork makes it.
  const pid_t pid = fork();
  if (pid == 0) ChildMain(&start);
#else
  const pid_t pid = clone(ChildMain, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
#endif
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(start.report[1]);
  if (pid < 0) {
    close(start.report[0]);
    return -1;
  }
  setpgid(pid, pid);
  // The report pipe closes at the exec; a number on it is the child's failure.
  int childErrno = 0;
  ssize_t n;
  while ((n = read(start.report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  close(start.report[0]);
  if (n > 0) {
    Reaped(pid, 0);
    return -1;
  }
  return pid;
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

int RunProgram(const ChildProgram& child, unsigned waitMilliseconds, const std::function<void()>& whileWaiting,
               ProgramEnd* end) {
  if (end != nullptr) *end = ProgramEnd{};
  auto program = AbsoluteUtf8(child.program);
  if (!program) return -1;
  std::vector<std::string> args{*program};
  for (const auto& a : child.arguments) {
    auto utf8 = Utf16ToUtf8(a);
    if (!utf8) return -1;
    args.push_back(*utf8);
  }
  std::optional<std::string> folder, errorFile;
  if (!child.currentFolder.empty()) {
    folder = Utf16ToUtf8(child.currentFolder);
    if (!folder) return -1;
  }
  if (!child.errorFile.empty()) {
    errorFile = Utf16ToUtf8(child.errorFile);
    if (!errorFile) return -1;
  }
  std::vector<char*> argv = ArgumentVector(args);
  const pid_t pid = StartChild(*program, argv, folder ? &*folder : nullptr, errorFile ? &*errorFile : nullptr);
  if (pid < 0) return -1;
  bool stopped = false;
  WaitTick tick;
  if (whileWaiting || child.stop) {
    tick = [&] {
      if (whileWaiting) whileWaiting();
      stopped = stopped || (child.stop && child.stop());
      return stopped;
    };
  }
  int status = 0;
  if (WaitWithLimit(pid, waitMilliseconds, tick, &status)) {
    if (end != nullptr) {
      end->inTime = true;
      end->exitCode = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
  } else if (child.endAtLimit || stopped) {
    EndProcessTree(pid);
    Reaped(pid, 0);
    if (end != nullptr) {
      end->exitCode = -SIGKILL;
      end->stopped = stopped;
    }
  } else {
    ReapInBackground(pid);
  }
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
  WaitTick tick;
  if (whileWaiting) tick = [&whileWaiting] {
    whileWaiting();
    return false;
  };
  if (waitMilliseconds == 0 || !WaitWithLimit(pid, waitMilliseconds, tick, &status)) {
    ReapInBackground(pid);
    return true;
  }
  return status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
