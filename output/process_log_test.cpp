/*
 * Checks the log through the files it leaves on disk: exact line bytes, appending, dropping what
 * cannot be written, and the shifting of kept runs. The fixture installs a clock that returns
 * g_Now, so a test decides the stamp its lines carry, and points m_log into a temporary folder.
 * Tests that need another place for the log replace m_log before writing.
 */
#include "output/process_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "test/temp_dir.h"
#include "test/seams.h"

namespace {

// A global, since the clock hook is given a plain function that cannot reach fixture members.
// SetUp assigns it afresh, so a time set in one test does not carry into the next.
LocalTime g_Now;
LocalTime FixedClock() { return g_Now; }

class LogFixture : public testing::Test {
 protected:
  void SetUp() override {
    g_Now = LocalTime{2012, 4, 8, 9, 5, 3};
    SetClockForTesting(FixedClock);
    m_log = ProcessLog::InFolder(m_dir.folder());
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
  }
  std::string Log() const { return ReadFileBytes(m_dir / "log.txt"); }

  TempDir m_dir;
  ProcessLog m_log;
};

}  // namespace

TEST_F(LogFixture, LinesHaveTheirExactBytes) {
  struct Case {
    const char* name;
    LocalTime time;
    const char* text;
    int number;
    const char* line;
  } cases[] = {
      {"four-digit hour", {2012, 4, 8, 9, 5, 3}, "DoProcess() In : D:\\r\\a.pdf", 0,
       "20120408_00090503,DoProcess() In : D:\\r\\a.pdf,0\r\n"},
      {"last second of the day", {2012, 12, 31, 23, 59, 59}, "OnDropFiles() Out.", 0,
       "20121231_00235959,OnDropFiles() Out.,0\r\n"},
      {"error number", {2024, 1, 2, 0, 0, 0}, "## ERR : DoProcess() / LaunchApp()", -1,
       "20240102_00000000,## ERR : DoProcess() / LaunchApp(),-1\r\n"},
      {"commas and code page 932 as they are", {2024, 1, 2, 3, 4, 5}, "a,b,\x91\xAA\x92\xE8\x83\x5C", 2147483647,
       "20240102_00030405,a,b,\x91\xAA\x92\xE8\x83\x5C,2147483647\r\n"},
      {"empty text", {2024, 1, 2, 3, 4, 5}, "", -2147483647 - 1, "20240102_00030405,,-2147483648\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // WriteLog appends, so without this the comparison would also see the lines of the earlier
    // cases.
    std::filesystem::remove(m_dir / "log.txt");
    g_Now = c.time;
    WriteLog(m_log, c.text, c.number);
    EXPECT_EQ(Log(), c.line);
  }
}

TEST_F(LogFixture, AppendsInCallOrderAndEmptiesAtStart) {
  EmptyLog(m_log);
  EXPECT_TRUE(FileExists(m_dir / "log.txt"));
  EXPECT_EQ(Log(), "");
  WriteLog(m_log, "first", 1);
  WriteLog(m_log, "second", 2);
  EXPECT_EQ(Log(), "20120408_00090503,first,1\r\n20120408_00090503,second,2\r\n");
  // Neither line holds ",DoProcess() In : ", so this call truncates the log without making a
  // log.1.txt.
  EmptyLog(m_log);
  WriteLog(m_log, "next run", 0);
  EXPECT_EQ(Log(), "20120408_00090503,next run,0\r\n");
}

TEST_F(LogFixture, ALineThatDoesNotFitIsDroppedWhole) {
  // The line buffer holds 2047 bytes and a NUL: the time stamp and its comma
  // take 18 of them, ",-1\r\n" five.
  const std::string longest(2047 - 18 - 5, 'x');
  // 18 + 2024 + 5 = 2047 bytes, the largest count still below the 2048-byte buffer.
  WriteLog(m_log, longest.c_str(), -1);
  EXPECT_EQ(Log(), "20120408_00090503," + longest + ",-1\r\n");
  std::filesystem::remove(m_dir / "log.txt");
  // One byte more makes snprintf return 2048. WriteLog gives up before it opens the file, so the
  // removed log is not even created.
  WriteLog(m_log, (longest + "x").c_str(), -1);
  EXPECT_FALSE(FileExists(m_dir / "log.txt"));
}

TEST_F(LogFixture, AnUnwritableLogIsDroppedSilently) {
  // The folder "gone" is never created, so opening fails for appending and for truncating alike,
  // and neither call may leave anything behind.
  m_log = ProcessLog::InFolder(m_dir.folder() + "gone/");
  WriteLog(m_log, "lost", 0);
  EmptyLog(m_log);
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));

  // A directory holding the log's name makes the open fail although the folder itself exists.
  std::filesystem::create_directory(m_dir / "log.txt");
  m_log = ProcessLog::InFolder(m_dir.folder());
  WriteLog(m_log, "lost", 0);
  EXPECT_TRUE(std::filesystem::is_directory(m_dir / "log.txt"));
}

TEST_F(LogFixture, WithoutAWorkFolderTheLogIsInTheCurrentFolder) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(m_dir.path());
  m_log = ProcessLog::InFolder("");
  WriteLog(m_log, "here", 0);
  // The working directory belongs to the whole process, so it goes back before anything else runs.
  // The relative path was resolved when WriteLog opened the file, not in InFolder.
  std::filesystem::current_path(old);
  EXPECT_EQ(Log(), "20120408_00090503,here,0\r\n");
}

TEST_F(LogFixture, StartsKeepTheLastTenRunsThatProcessedAReport) {
  EmptyLog(m_log);
  EXPECT_FALSE(FileExists(m_dir / "log.1.txt"));  // nothing to keep yet
  // Each pass is one run: its line carries the marker EmptyLog looks for, so the log is moved to
  // log.1.txt. Eleven runs into nine places push runs 1 and 2 out.
  for (int run = 1; run <= 11; ++run) {
    WriteLog(m_log, ("DoProcess() In : /r/" + std::to_string(run) + ".pdf").c_str(), 0);
    EmptyLog(m_log);
  }
  EXPECT_EQ(Log(), "");
  // log.1 holds the last run, log.9 the ninth before; the two oldest are gone.
  for (int back = 1; back <= kKeptRuns; ++back) {
    // 12 - back names the run: log.1 holds run 11, log.9 holds run 3.
    EXPECT_EQ(ReadFileBytes(m_dir / ("log." + std::to_string(back) + ".txt")),
              "20120408_00090503,DoProcess() In : /r/" + std::to_string(12 - back) + ".pdf,0\r\n")
        << back;
  }
  EXPECT_FALSE(FileExists(m_dir / "log.10.txt"));

  // Runs that processed nothing (a dialog opened and closed, a process run
  // that found no PDF) push no kept run out.
  WriteLog(m_log, "OnDropFiles() In.", 0);
  EmptyLog(m_log);
  // The second call meets an already empty log, which must not be kept as a run either.
  EmptyLog(m_log);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ReadFileBytes(m_dir / "log.1.txt"), "20120408_00090503,DoProcess() In : /r/11.pdf,0\r\n");
  EXPECT_EQ(ReadFileBytes(m_dir / "log.9.txt"), "20120408_00090503,DoProcess() In : /r/3.pdf,0\r\n");

  EXPECT_EQ(PreviousLogPath(m_log), m_dir.folder() + "log.1.txt");
  EXPECT_EQ(KeptLogPath(m_log, 9), m_dir.folder() + "log.9.txt");
  EXPECT_EQ(KeptLogPath(m_log, 10), "");
  EXPECT_EQ(PreviousLogPath(ProcessLog()), "");
}
