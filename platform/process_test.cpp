#include "platform/process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/folder.h"
#include "test/environment.h"
#include "test/temp_dir.h"

namespace {

[[maybe_unused]] bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Puts a folder of the test's own in front of the search path.
class SearchPath {
 public:
  explicit SearchPath(const std::string& folder) : m_path("PATH", folder) {}

 private:
  ScopedEnvironment m_path;
};

}  // namespace

TEST(ProgramFileTest, IsTheRunningExecutable) {
  auto path = ProgramFilePath();
  ASSERT_TRUE(path);
#ifdef _WIN32
  const std::filesystem::path file(std::wstring(path->begin(), path->end()));
  EXPECT_TRUE(file.is_absolute());
  EXPECT_EQ(file.filename(), "nelvarin_tests.exe");
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
#else
  EXPECT_EQ(Utf16ToUtf8(*path), std::filesystem::read_symlink("/proc/self/exe").string());
#endif
}

// The desktop's opener on POSIX systems is the program xdg-open found on the
// search path; a stand-in there shows what it was given. Windows hands the
// target to the shell (ShellExecuteW), which has no such stand-in.
#ifndef _WIN32
TEST(OpenWithDesktopTest, HandsTheTargetWholeToTheOpenerAndReapsIt) {
  TempDir dir;
  // A stand-in opener that notes its pid and arguments.
  const std::string out = dir / "opened.txt";
  WriteFileBytes(dir / "xdg-open",
                 "#!/bin/sh\necho $$ > '" + out + ".tmp'\nprintf '%s\\n' \"$@\" >> '" + out + ".tmp'\nmv '" +
                     out + ".tmp' '" + out + "'\n");
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  SearchPath path(dir.path().string() + ":/usr/bin:/bin");

  const std::string target = dir / "a b $(touch x); `touch y` \"q\" 'r'\n.pdf";
  OpenWithDesktop(Utf8ToUtf16(target).value());
  ASSERT_TRUE(WaitUntil([&] { return FileExists(out); }, std::chrono::seconds(10)));

  const std::string text = ReadFileBytes(out);
  const size_t eol = text.find('\n');
  EXPECT_EQ(text.substr(eol + 1), target + "\n");
  EXPECT_FALSE(FileExists(dir / "x"));
  EXPECT_FALSE(FileExists("x"));
  EXPECT_FALSE(FileExists(dir / "y"));
  const std::string proc = "/proc/" + text.substr(0, eol);
  EXPECT_TRUE(WaitUntil([&] { return !FileExists(proc); }, std::chrono::seconds(10)))
      << "the opener was left as a zombie";
}

TEST(OpenWithDesktopTest, NoOpenerChangesNothing) {
  TempDir dir;
  SearchPath path(dir.path().string());
  OpenWithDesktop(u"/nonexistent/a.pdf");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// With a wait, the opener's answer counts: it may find no program for the
// target and say so at once, or stay with the browser it started.
TEST(OpenWithDesktopTest, SaysWhetherTheOpenerFoundAProgram) {
  struct Case {
    const char* name;
    const char* script;  // empty: no opener at all
    unsigned wait;
    bool opened;
  };
  const Case cases[] = {
      {"opened", "exit 0", 5000, true},
      {"no program for the file", "exit 3", 5000, false},
      {"killed", "kill -9 $$", 5000, false},
      {"still with the browser after the wait", "/bin/sleep 5", 100, true},
      {"failure after the wait is not seen", "/bin/sleep 1; exit 3", 50, true},
      {"no opener", "", 5000, false},
      {"no wait: only whether it started", "exit 3", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (*c.script != '\0') {
      WriteFileBytes(dir / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
      std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    }
    SearchPath path(dir.path().string());
    int looks = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenWithDesktop(u"/r/page.html", c.wait, [&] { ++looks; }), c.opened);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.wait + 2000));
    if (std::string(c.script).rfind("/bin/sleep", 0) == 0) {
      EXPECT_GT(looks, 0);
    }
  }
}
#endif

TEST(RunProgramTest, RefusesWhatCannotStart) {
  TempDir dir;
  WriteFileBytes(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    const char* name;
    std::string program;
    std::string folder;
  } cases[] = {
      {"missing program", dir / "nothing", ""},
      {"not executable", dir / "not-executable", ""},
#ifdef _WIN32
      {"missing current folder", std::string(NELVARIN_TEST_CONVERTERS_DIR) + "/copy.exe", dir / "gone"},
#else
      {"missing current folder", "/bin/true", dir / "gone"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProgram child;
    child.program = Utf8ToUtf16(c.program).value();
    child.currentFolder = Utf8ToUtf16(c.folder).value();
    EXPECT_EQ(RunProgram(child, 1000), -1);
  }
}

#ifndef _WIN32
// Ctrl-C at a terminal goes to the foreground job's process group. The
// converter gets a group of its own, but it begins in ours: an interrupt sent
// in that moment reaches it too, and must not end it in the middle of a
// report. Sent to it directly here, so that it surely reaches it.
TEST(RunProgramTest, AnInterruptThatReachesTheConverterAsItBeginsDoesNotEndIt) {
  TempDir dir;
  WriteFileBytes(dir / "r.pdf", "report");
  ChildProgram child;
  child.program = Utf8ToUtf16(std::string(NELVARIN_TEST_CONVERTERS_DIR) + "/gate").value();
  child.arguments = {u"-f", Utf8ToUtf16(dir / "r.pdf").value()};
  child.currentFolder = Utf8ToUtf16(dir.path().string()).value();
  ASSERT_EQ(RunProgram(child, 0), 0);
  ASSERT_TRUE(WaitUntil([&] { return FileExists(dir / "gate.started"); }, std::chrono::seconds(10)));
  const pid_t pid = std::stoi(ReadFileBytes(dir / "gate.pid"));
  EXPECT_NE(getpgid(pid), getpgrp());
  ASSERT_EQ(kill(pid, SIGINT), 0);
  WriteFileBytes(dir / "gate.open", "");
  EXPECT_TRUE(WaitUntil([&] { return FileExists(dir / "r.txt"); }, std::chrono::seconds(10)))
      << "ended by the interrupt";
  EXPECT_EQ(ReadFileBytes(dir / "r.txt"), "report");
}

// Whether a process has ended (gone, or a zombie no one has reaped yet).
bool Ended(const std::string& pid) {
  const std::string stat = "/proc/" + pid + "/stat";
  if (!FileExists(stat)) return true;
  const std::string text = ReadFileBytes(stat);
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || text.compare(paren + 2, 1, "Z") == 0;
}

// A converter that starts helpers of its own, one in a session of its own
// and one whose parent ends at once (an orphan), and runs on: ending it at
// the time limit or at a stop ends every one of them, none outlives the run.
TEST(RunProgramTest, EndingAConverterEndsAllItStarted) {
  struct Case {
    const char* name;
    unsigned wait;
    bool stop;  // the wait is stopped once the helpers are running
  } cases[] = {
      {"at the time limit", 2000, false},
      {"at a stop", 60000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "converter",
                   "#!/bin/sh\n"
                   "setsid sleep 1000 &\n"
                   "echo $! >> helpers.tmp\n"
                   "sh -c 'setsid sleep 1000 & echo $! >> helpers.tmp'\n"
                   "echo $$ >> helpers.tmp\n"
                   "mv helpers.tmp helpers.pid\n"
                   "sleep 1000\n");
    std::filesystem::permissions(dir / "converter", std::filesystem::perms::owner_all);
    ChildProgram child;
    child.program = Utf8ToUtf16(dir / "converter").value();
    child.currentFolder = Utf8ToUtf16(dir.path().string()).value();
    child.endAtLimit = true;
    if (c.stop) child.stop = [&] { return FileExists(dir / "helpers.pid"); };
    ProgramEnd end;
    ASSERT_EQ(RunProgram(child, c.wait, {}, &end), 0);
    EXPECT_FALSE(end.inTime);
    EXPECT_EQ(end.stopped, c.stop);
    ASSERT_TRUE(FileExists(dir / "helpers.pid"));
    std::vector<std::string> pids;
    for (std::string text = ReadFileBytes(dir / "helpers.pid"); !text.empty(); text.erase(0, text.find('\n') + 1))
      pids.push_back(text.substr(0, text.find('\n')));
    ASSERT_EQ(pids.size(), 3u);
    for (const std::string& pid : pids) {
      EXPECT_TRUE(WaitUntil([&] { return Ended(pid); }, std::chrono::seconds(10))) << pid << " outlived the converter";
      if (!Ended(pid)) kill(std::stoi(pid), SIGKILL);
    }
  }
}
#endif
