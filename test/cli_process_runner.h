#pragma once
// Runs the built nelvarin-cli as a child process from a program folder of the
// test's own, the way a user runs it: its own environment, a current folder,
// stdin from /dev/null or a terminal, stdout and stderr captured apart.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test/temp_dir.h"

extern char** environ;

struct CliResult {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The folder tree of one run:
//   prog/nelvarin-cli, prog/xdoc2txt/xdoc2txt   the program folder (work/ is made by the program)
//   in/, spectra/                               reports and spectrum files
//   run/                                        XDG_RUNTIME_DIR, where the instance lock lies
//   tmp/                                        TMPDIR
//   bin/xdg-open                                a desktop opener that notes what it opened in opened.txt
class CliFolder {
 public:
  // programDir: the folder whose files make the program folder (build/bin for
  // the real converter); converter: a test converter put under the
  // converter's name, or empty to keep the one programDir has.
  CliFolder(const std::string& programDir, const std::string& converter) {
    namespace fs = std::filesystem;
    if (converter.empty()) {
      LinkTree(programDir, prog());
    } else {
      fs::create_directories(prog() + "/xdoc2txt");
      LinkOrCopy(programDir + "/nelvarin-cli", prog() + "/nelvarin-cli");
      LinkOrCopy(converter, prog() + "/xdoc2txt/xdoc2txt");
    }
    for (const char* name : {"in", "spectra", "run", "tmp", "bin"}) fs::create_directory(m_dir / name);
    WriteFileBytes(m_dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened() + "'\n");
    fs::permissions(m_dir / "bin/xdg-open", fs::perms::owner_all);
  }

  std::string root() const { return m_dir.path().string(); }
  std::string prog() const { return m_dir / "prog"; }
  std::string in() const { return m_dir / "in"; }
  std::string spectra() const { return m_dir / "spectra"; }
  std::string run() const { return m_dir / "run"; }
  std::string tmp() const { return m_dir / "tmp"; }
  std::string work() const { return m_dir / "prog/work"; }
  std::string log() const { return m_dir / "prog/work/log.txt"; }
  std::string pref() const { return m_dir / "prog/work/Nelvarin.pref"; }
  std::string lockPath() const { return m_dir / "run/Nelvarin_QOLTA.lock"; }
  std::string opened() const { return m_dir / "opened.txt"; }

  // The locale variables the program runs with, as "NAME=value"; English by
  // default, whatever the test's own locale.
  void SetLocale(std::vector<std::string> variables) { m_locale = std::move(variables); }

  // The XDG_RUNTIME_DIR the program runs with (run() by default): another
  // session's, for a second program on the same program folder.
  void SetRuntime(std::string folder) { m_runtime = std::move(folder); }

  // nelvarin-cli with args, stdin from /dev/null, in the root folder.
  CliResult Run(const std::vector<std::string>& args) const { return RunWhile(args, {}); }

  // As Run; during is called with the running program's process id (to send
  // it a signal, say) before it is waited for.
  CliResult RunWhile(const std::vector<std::string>& args, const std::function<void(pid_t)>& during) const {
    CliResult result;
    const pid_t pid = Spawn(args, false);
    if (pid < 0) return result;
    if (during) during(pid);
    return Finish(pid);
  }

  // nelvarin-cli with args, left running (stdout and stderr into files, as
  // Run has them) in a process group of its own, as a shell starts a job, so
  // that a test can send the group what Ctrl-C sends; Finish waits for it.
  pid_t Start(const std::vector<std::string>& args) const { return Spawn(args, true); }
  std::string StartedOut() const { return ReadFileBytes(m_dir / "stdout"); }
  std::string StartedErr() const { return ReadFileBytes(m_dir / "stderr"); }
  CliResult Finish(pid_t pid) const {
    CliResult result;
    result.status = WaitFor(pid);
    result.out = StartedOut();
    result.err = StartedErr();
    return result;
  }

  // nelvarin-cli with args on a terminal: every "[y/N]" question is answered
  // by the next of answers. out holds everything the terminal showed.
  CliResult RunOnTerminal(const std::vector<std::string>& args, std::vector<std::string> answers) const {
    std::vector<std::string> env = Environment();
    std::vector<std::string> argv = Arguments(args);
    std::vector<char*> argvPtrs = Pointers(argv), envPtrs = Pointers(env);
    const std::string folder = root();
    CliResult result;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return result;
    if (pid == 0) {
      if (chdir(folder.c_str()) == 0) execve(argvPtrs[0], argvPtrs.data(), envPtrs.data());
      _exit(127);
    }
    size_t asked = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the program has closed the terminal
      result.out.append(buf, static_cast<size_t>(n));
      // Each question ends with "[y/N] "; the echo of an answer never holds it.
      size_t questions = 0;
      for (size_t at = result.out.find("[y/N]"); at != std::string::npos; at = result.out.find("[y/N]", at + 1))
        ++questions;
      while (asked < questions && asked < answers.size()) {
        const std::string line = answers[asked++] + "\n";
        if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      }
    }
    close(master);
    result.status = WaitFor(pid);
    return result;
  }

 private:
  // The programs are tens of megabytes each and a test makes dozens of
  // program folders: a hard link puts the same file there at no cost. The
  // program finds its folder by the path it was started with, so a link
  // counts as the program's own place; a copy only where links cannot be made.
  static void LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) std::filesystem::copy_file(from, to);
  }
  static void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
      if (entry.is_directory()) {
        LinkTree(entry.path(), to / entry.path().filename());
      } else {
        LinkOrCopy(entry.path(), to / entry.path().filename());
      }
    }
  }

  // nelvarin-cli with args, stdin from /dev/null, stdout and stderr into files,
  // in the root folder; ownGroup: in a process group of its own. -1 when it
  // could not be started.
  pid_t Spawn(const std::vector<std::string>& args, bool ownGroup) const {
    std::vector<std::string> env = Environment();
    std::vector<std::string> argv = Arguments(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string outPath = m_dir / "stdout", errPath = m_dir / "stderr";
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, root().c_str());
    std::vector<char*> argvPtrs = Pointers(argv), envPtrs = Pointers(env);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (ownGroup) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  std::vector<std::string> Arguments(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{prog() + "/nelvarin-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // The test's own environment, but never the user's runtime folder, temporary
  // folder, desktop opener or locale.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool ours = false;
      for (const char* name : {"XDG_RUNTIME_DIR=", "TMPDIR=", "PATH=", "LANG=", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="})
        ours = ours || entry.rfind(name, 0) == 0;
      if (!ours) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + (m_runtime.empty() ? run() : m_runtime));
    env.push_back("TMPDIR=" + tmp());
    env.push_back("PATH=" + (m_dir / "bin") + ":/usr/bin:/bin");
    env.insert(env.end(), m_locale.begin(), m_locale.end());
    return env;
  }

  static std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> ptrs;
    for (std::string& t : texts) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    return ptrs;
  }

  static int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir m_dir;
  std::vector<std::string> m_locale{"LANG=C.UTF-8"};
  std::string m_runtime;
};

// File names directly in a folder, sorted.
inline std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
