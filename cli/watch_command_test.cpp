// nelvarin-cli watch, run as the station runs it: a real inbox and archive on
// disk, the built program with a stand-in converter, and signals.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <sstream>
#include <map>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test/cli_process_runner.h"
#include "platform/codepage.h"
#include "platform/file_lock.h"
#include "test/program_folder.h"
#include "test/report_fixture.h"

#ifdef NELVARIN_CLI_PATH

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The measurement numbers of a summary's rows, in order.
std::vector<std::string> SummaryNumbers(const std::string& csv) {
  std::vector<std::string> numbers;
  size_t at = csv.find("--------\r\n");
  if (at == std::string::npos) return numbers;
  for (at += 10; at < csv.size();) {
    const size_t end = csv.find("\r\n", at);
    const std::string row = csv.substr(at, end - at);
    const size_t first = row.find(','), second = row.find(',', first + 1), third = row.find(',', second + 1);
    numbers.push_back(row.substr(second + 1, third - second - 1));
    at = end + 2;
  }
  return numbers;
}

// The watch's output after its first line ("watching ..."), each line without
// its leading time "HH:MM:SS ".
std::string LinesWithoutTimes(const std::string& out) {
  static const std::regex time("^\\d\\d:\\d\\d:\\d\\d ");
  std::string lines;
  size_t at = out.find('\n');
  if (at == std::string::npos) return lines;
  for (++at; at < out.size();) {
    size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(at, end - at);
    lines += std::regex_replace(line, time, "", std::regex_constants::format_first_only);
    at = end;
  }
  return lines;
}

std::string Report(const std::string& number) {
  ReportFields fields;
  fields.measureNo = number;
  return ReportText(fields);
}

class WatchTest : public testing::Test {
 protected:
  explicit WatchTest(const std::string& converter = "copy")
      : f(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath(converter)) {
    fs::create_directory(archive());
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      f.Finish(m_pid);
    }
  }

  std::string archive() const { return f.root() + "/archive"; }
  std::string summary() const { return archive() + "/_201204_summary.csv"; }

  // Starts the watch with no settle time and frequent rescans; extra options
  // after them. Waiting for files to settle is the inbox watch's own matter,
  // tested on a clock of the test's (process/inbox_watch_test.cpp): here every
  // report arrives whole, moved in at once (Arrive).
  void StartWatch(std::vector<std::string> extra = {}, const std::string& settle = "0",
                  const std::string& rescan = "0.05") {
    std::vector<std::string> args{"watch", f.in(), "--into", archive(), "--settle=" + settle, "--rescan=" + rescan};
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = f.Start(args);
    ASSERT_GT(m_pid, 0);
    // Started once it has said so (the lock is then held, the inbox listed).
    ASSERT_TRUE(WaitUntil([&] { return f.StartedOut().find("watching ") != std::string::npos; }));
  }

  // A report that arrives whole: written beside the inbox, then moved in.
  void Arrive(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(f.tmp() + "/" + name, bytes);
    fs::rename(f.tmp() + "/" + name, f.in() + "/" + name);
  }

  // The inbox's files, without the note the watch keeps there.
  std::vector<std::string> InboxNames() const {
    std::vector<std::string> names = FileNames(f.in());
    std::erase(names, "_nelvarin_inbox.txt");
    return names;
  }

  CliResult StopWatch() {
    kill(m_pid, SIGTERM);
    CliResult r = f.Finish(m_pid);
    m_pid = -1;
    return r;
  }

  CliFolder f;
  pid_t m_pid = -1;
};

// Reports that settle together are read ahead on several converters and
// still placed one by one in name order: the archive, the summary and the
// log lines are those of one converter at a time.
TEST_F(WatchTest, ReportsReadAheadArePlacedAsOneAtATimeWouldPlaceThem) {
  auto run = [&](const std::string& jobs) {
    fs::remove_all(archive());
    fs::create_directory(archive());
    fs::remove(f.log());
    // A settle time, so that the five moved in at once settle together.
    StartWatch({"--rename=number", "--jobs=" + jobs}, "0.2", "0.5");
    // Three measurements numbered 357 (their durations differ), so that the
    // names collide.
    const std::vector<std::pair<std::string, std::string>> reports{
        {"a", Report("357")},
        {"b", ReportText({.measureNo = "357", .duration = "1800"})},
        {"c", "no report here"},
        {"d", Report("358")},
        {"e", ReportText({.measureNo = "357", .duration = "3600"})}};
    for (const auto& [name, bytes] : reports) WriteFileBytes(f.tmp() + "/" + name + ".pdf", bytes);
    for (const auto& [name, bytes] : reports) fs::rename(f.tmp() + "/" + name + ".pdf", f.in() + "/" + name + ".pdf");
    EXPECT_TRUE(WaitUntil([&] {
      return SummaryNumbers(ReadFileBytes(summary())).size() == 4 && FileExists(archive() + "/_failed.txt");
    }));
    CliResult r = StopWatch();
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(archive()))
      if (e.path().filename() != "_failed.txt") files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    std::vector<std::string> log;
    std::istringstream lines(ReadFileBytes(f.log()));
    // Without the time at the head of each line.
    for (std::string line; std::getline(lines, line);) log.push_back(line.substr(std::min(line.size(), line.find(','))));
    std::vector<std::string> said;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
      if (line.find("processed") != std::string::npos) said.push_back(line.substr(line.find("processed")));
    return std::make_tuple(files, log, said);
  };
  const auto one = run("1");
  const auto three = run("3");
  EXPECT_EQ(std::get<0>(three), std::get<0>(one));
  EXPECT_EQ(std::get<1>(three), std::get<1>(one));
  EXPECT_EQ(std::get<2>(three), std::get<2>(one));
  EXPECT_EQ(std::get<2>(one), (std::vector<std::string>{"processed a.pdf -> 357.pdf", "processed b.pdf -> 357_1.pdf",
                                                        "processed d.pdf -> 358.pdf", "processed e.pdf -> 357_2.pdf"}));
  EXPECT_EQ(FileNames(f.root() + "/prog/work/texts"), std::vector<std::string>{});
}

TEST_F(WatchTest, ANameTakenInTheArchiveGetsABranchNameAndNothingIsOverwritten) {
  // The archive already holds a file under the inbox name and one under the
  // report's new name.
  WriteFileBytes(archive() + "/report.pdf", "earlier report");
  WriteFileBytes(archive() + "/357.pdf", "earlier 357");
  StartWatch({"--rename=number"});
  Arrive("report.pdf", Report("357"));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(archive() + "/357_1.pdf"); }));
  CliResult r = StopWatch();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFileBytes(archive() + "/report.pdf"), "earlier report");
  EXPECT_EQ(ReadFileBytes(archive() + "/357.pdf"), "earlier 357");
  EXPECT_EQ(ReadFileBytes(archive() + "/357_1.pdf"), Report("357"));
  EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"357.pdf", "357_1.pdf", "_201204_summary.csv",
                                                            "report.pdf"}));
  EXPECT_NE(r.out.find("processed report.pdf (in ARCHIVE as report_1.pdf) -> 357_1.pdf\n"), std::string::npos) << r.out;
}

TEST_F(WatchTest, AFailingReportIsListedOnceAndTakenAgainOnlyWhenMovedBackIn) {
  // Pairing with an empty spectrum folder, and no wait for a spectrum file
  // to arrive: the spectrum search fails.
  StartWatch({"--ats-folder=" + f.spectra(), "--spectrum-wait=0"});
  Arrive("bad.pdf", Report("999"));
  const std::string failed = archive() + "/_failed.txt";
  ASSERT_TRUE(WaitUntil([&] { return FileExists(failed); }));
  // Several rescans later it is still listed once, and was processed once.
  std::this_thread::sleep_for(150ms);
  std::string list = ReadFileBytes(failed);
  EXPECT_EQ(Count(list, "\n"), 1) << list;
  // Time, the file where it lies now, the step that failed.
  EXPECT_TRUE(std::regex_match(list, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t" + archive() +
                                                "/bad\\.pdf\\tno spectrum file found\\n")))
      << list;
  // The converter's text was never beside it.
  EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"_failed.txt", "bad.pdf"}));
  EXPECT_EQ(Count(ReadFileBytes(f.log()), "DoProcess() In"), 1);

  // Moved back into the inbox, it is a new arrival.
  fs::rename(archive() + "/bad.pdf", f.in() + "/bad.pdf");
  ASSERT_TRUE(WaitUntil([&] { return Count(ReadFileBytes(failed), "\n") == 2; }));
  CliResult r = StopWatch();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r.err, "failed bad.pdf"), 2) << r.err;
  EXPECT_EQ(Count(ReadFileBytes(f.log()), "DoProcess() In"), 2);
}

// A report whose value the check refuses: listed with the line and the text
// found, its number never given to the archive, no row.
TEST_F(WatchTest, AValueNotReadRightIsListedByLineAndText) {
  StartWatch({"--no-pairing"});
  Arrive("split.pdf", ReportText({.measureNo = "120408 -01"}));
  const std::string failed = archive() + "/_failed.txt";
  ASSERT_TRUE(WaitUntil([&] { return FileExists(failed); }));
  const std::string list = ReadFileBytes(failed);
  const std::string words = "cannot read the value \"120408 -01\" of " + Utf16ToUtf8(u"測定Ｎｏ").value();
  EXPECT_TRUE(list.ends_with("/split.pdf\t" + words + "\n")) << list;
  EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"_failed.txt", "split.pdf"}));
  CliResult r = StopWatch();
  EXPECT_NE(r.err.find("failed split.pdf: cannot read the value"), std::string::npos) << r.err;
}

TEST_F(WatchTest, ARescanFindsAFileThatArrivedWithoutANotification) {
  StartWatch({"--no-notifications"});
  Arrive("quiet.pdf", Report("777"));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(archive() + "/777.pdf"); }));
  EXPECT_EQ(StopWatch().status, 0);
}

// When each of them is told, and that a PDF removed while it settles or a
// temporary name renamed in time is not, the inbox watch's tests show.
TEST_F(WatchTest, OtherFilesAndFoldersAreLeftAloneAndToldOnce) {
  StartWatch();
  WriteFileBytes(f.in() + "/notes.txt", "not a report");
  fs::create_directory(f.in() + "/sub.pdf");
  Arrive("whole.pdf", Report("200"));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(summary()) && Count(f.StartedErr(), "\n") >= 2; }))
      << f.StartedErr();
  // Several rescans later each was still told once.
  std::this_thread::sleep_for(150ms);
  CliResult r = StopWatch();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r.err, "left alone notes.txt: not a PDF\n"), 1) << r.err;
  EXPECT_EQ(Count(r.err, "left alone sub.pdf: a folder\n"), 1) << r.err;
  EXPECT_EQ(Count(r.err, "\n"), 2) << r.err;
  EXPECT_EQ(InboxNames(), (std::vector<std::string>{"notes.txt", "sub.pdf"}));
  EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"200.pdf", "_201204_summary.csv"}));
}

TEST_F(WatchTest, AReportAnotherRunHoldsStaysInTheInboxUntilItIsFreeAndIsNotAFailure) {
  // Another run that does not share our instance lock (another user's)
  // processing the PDF where it lies.
  const std::string pdf = f.in() + "/held.pdf";
  WriteFileBytes(pdf, Report("321"));
  FileLock otherRun;
  ASSERT_EQ(otherRun.Lock(Utf8ToUtf16(pdf).value(), false), FileLockResult::kLocked);
  StartWatch();
  const std::string told = "held.pdf: being processed by another run; left in the inbox until it is free\n";
  ASSERT_TRUE(WaitUntil([&] { return f.StartedErr().find(told) != std::string::npos; })) << f.StartedErr();
  EXPECT_TRUE(FileExists(pdf));
  otherRun.Unlock();
  ASSERT_TRUE(WaitUntil([&] { return FileExists(summary()); }));
  CliResult r = StopWatch();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(LinesWithoutTimes(r.out), "processed held.pdf -> 321.pdf\nstopped\n") << r.out << r.err;
  EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
  EXPECT_EQ(Count(r.err, told), 1) << r.err;
  EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"321.pdf", "_201204_summary.csv"}));
  EXPECT_EQ(InboxNames(), std::vector<std::string>{});
}

// A report processed by hand where it lies in the inbox would leave its
// renamed copy there, and the watch would take that for a new report: two
// rows for one measurement. The inbox the watch keeps is refused by hand, and
// the watch alone places the report: one row in all.
TEST_F(WatchTest, AReportInTheWatchedInboxIsLeftToTheWatchAndGivesOneRow) {
  StartWatch({"--rename=number"});
  EXPECT_EQ(StopWatch().status, 0);
  const std::string pdf = f.in() + "/r.pdf";
  WriteFileBytes(pdf, Report("357"));
  CliResult byHand = f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", "--rename=number", pdf});
  EXPECT_NE(byHand.status, 0);
  EXPECT_NE(byHand.err.find("lies in a watched inbox: leave it to the watch"), std::string::npos) << byHand.err;
  EXPECT_EQ(InboxNames(), std::vector<std::string>{"r.pdf"});
  EXPECT_EQ(ReadFileBytes(pdf), Report("357"));

  StartWatch({"--rename=number", "--no-pairing"});
  ASSERT_TRUE(WaitUntil([&] { return FileExists(summary()); })) << f.StartedErr();
  EXPECT_EQ(StopWatch().status, 0);
  EXPECT_EQ(SummaryNumbers(ReadFileBytes(summary())), std::vector<std::string>{"357"});
  EXPECT_FALSE(FileExists(f.in() + "/_201204_summary.csv"));
  EXPECT_EQ(InboxNames(), std::vector<std::string>{});
  EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"357.pdf", "_201204_summary.csv"}));
}

// The spectrum file of a report arrives as the measurement ends, and may
// still be written when the report is taken: the report waits for it, told
// once, and its copy is the whole file.
TEST_F(WatchTest, ASpectrumFileStillBeingWrittenIsWaitedForAndCopiedWhole) {
  const std::string ats = f.spectra() + "/20120408_01.ats";
  const std::string whole = AtsFile();
  const size_t half = whole.size() / 2;
  StartWatch({"--rename=number", "--ats-folder=" + f.spectra()});
  // Opened after the start, so that the watch does not inherit the writer.
  auto writer = std::make_unique<std::ofstream>(ats, std::ios::binary);
  writer->write(whole.data(), static_cast<std::streamsize>(half));
  writer->flush();
  Arrive("r.pdf", Report("357"));
  const std::string told =
      "r.pdf: its spectrum file 20120408_01.ats is still being written; put back in the inbox until it is complete\n";
  // Told, or (the fault) placed with half the spectrum file.
  ASSERT_TRUE(WaitUntil([&] { return f.StartedErr().find(told) != std::string::npos || FileExists(summary()); }))
      << f.StartedErr();
  // Several looks later nothing is placed yet.
  std::this_thread::sleep_for(150ms);
  EXPECT_NE(f.StartedErr().find(told), std::string::npos) << f.StartedErr();
  ASSERT_FALSE(FileExists(summary())) << "spectrum copy: " << ReadFileBytes(archive() + "/357.ats").size() << " of "
                                      << whole.size() << " bytes";
  EXPECT_FALSE(FileExists(archive() + "/357.ats"));

  writer->write(whole.data() + half, static_cast<std::streamsize>(whole.size() - half));
  writer.reset();
  ASSERT_TRUE(WaitUntil([&] { return FileExists(summary()); })) << f.StartedErr();
  CliResult r = StopWatch();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Count(r.err, told), 1) << r.err;
  EXPECT_EQ(Count(r.err, "\n"), 1) << r.err;
  EXPECT_EQ(LinesWithoutTimes(r.out), "processed r.pdf -> 357.pdf\nstopped\n") << r.out;
  EXPECT_EQ(ReadFileBytes(archive() + "/357.ats"), whole);
  EXPECT_EQ(SummaryNumbers(ReadFileBytes(summary())), std::vector<std::string>{"357"});
  EXPECT_EQ(InboxNames(), std::vector<std::string>{});
}

// A station may copy its spectrum files at the end of the day: a report
// without one waits in the inbox, told once, and is placed as soon as its
// spectrum file arrives; once the wait is over it fails as without a wait.
TEST_F(WatchTest, AReportWithoutItsSpectrumFileWaitsForItUntilTheWaitEnds) {
  const std::string told =
      "r.pdf: no spectrum file pairs with it yet; put back in the inbox until one arrives (up to {W})\n";
  struct Case {
    const char* name;
    const char* wait;
    const char* waitText;
    bool arrives;
    std::string out;
    std::vector<std::string> archived;
  } cases[] = {
      {"the spectrum file arrives", "2h", "2 h", true, "processed r.pdf -> 357.pdf\nstopped\n",
       {"357.ats", "357.pdf", "_201204_summary.csv"}},
      {"the wait ends", "0.5", "500 ms", false, "stopped\n", {"_failed.txt", "r.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder& folder = f;
    for (const std::string& dir : {folder.in(), archive(), folder.spectra()}) {
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
    StartWatch({"--rename=number", "--ats-folder=" + f.spectra(), "--spectrum-wait=" + std::string(c.wait)});
    const std::string waiting = std::regex_replace(told, std::regex("\\{W\\}"), c.waitText);
    Arrive("r.pdf", Report("357"));
    ASSERT_TRUE(WaitUntil([&] { return f.StartedErr().find(waiting) != std::string::npos; })) << f.StartedErr();
    if (c.arrives) {
      // Back in the inbox, nothing placed; a spectrum file of another
      // measurement does not end the wait.
      EXPECT_EQ(InboxNames(), std::vector<std::string>{"r.pdf"});
      WriteFileBytes(f.spectra() + "/other.ats", AtsFile("04/09/2012 11:00:00"));
      std::this_thread::sleep_for(150ms);
      EXPECT_FALSE(FileExists(summary()));
      WriteFileBytes(f.tmp() + "/20120408_01.ats", AtsFile());
      fs::rename(f.tmp() + "/20120408_01.ats", f.spectra() + "/20120408_01.ats");
      ASSERT_TRUE(WaitUntil([&] { return FileExists(summary()); })) << f.StartedErr();
      EXPECT_EQ(SummaryNumbers(ReadFileBytes(summary())), std::vector<std::string>{"357"});
    } else {
      const std::string failed = archive() + "/_failed.txt";
      ASSERT_TRUE(WaitUntil([&] { return FileExists(failed); })) << f.StartedErr();
      EXPECT_TRUE(std::regex_match(ReadFileBytes(failed),
                                   std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t" + archive() +
                                              "/r\\.pdf\\tno spectrum file found\\n")))
          << ReadFileBytes(failed);
    }
    CliResult r = StopWatch();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.err, waiting), 1) << r.err;
    EXPECT_EQ(Count(r.err, "failed r.pdf: no spectrum file found\n"), c.arrives ? 0 : 1) << r.err;
    EXPECT_EQ(LinesWithoutTimes(r.out), c.out) << r.out;
    EXPECT_EQ(InboxNames(), std::vector<std::string>{});
    EXPECT_EQ(FileNames(archive()), c.archived);
    const std::string log = ReadFileBytes(f.log());
    EXPECT_EQ(Count(log, "DoProcess() / no spectrum file pairs with the report yet, it waits : 20120408, 100530, 357"),
              1)
        << log;
    EXPECT_EQ(Count(log, "## ERR : DoProcess() / FindATSFile()"), c.arrives ? 0 : 1) << log;
  }
}

TEST_F(WatchTest, FoldersThatCannotBeUsedAndASecondInstanceEndWithStatus2) {
  const std::string missing = f.root() + "/missing";
  const std::string locked = f.root() + "/locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"inbox missing", {"watch", missing, "--into", archive()},
       "nelvarin-cli: watch: INBOX is not a folder: " + missing + "\n"},
      {"archive missing", {"watch", f.in(), "--into", missing},
       "nelvarin-cli: watch: ARCHIVE is not a folder: " + missing + "\n"},
      {"archive not writable", {"watch", f.in(), "--into", locked},
       "nelvarin-cli: watch: ARCHIVE is not writable: " + locked + "\n"},
      {"inbox not writable", {"watch", locked, "--into", archive()},
       "nelvarin-cli: watch: INBOX is not writable: " + locked + "\n"},
      {"one folder for both", {"watch", f.in(), "--into", f.in() + "/."},
       "nelvarin-cli: watch: INBOX and ARCHIVE must be two folders: " + f.in() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Permissions do not hold the superuser back.
    if (c.err.find("not writable") != std::string::npos && geteuid() == 0) continue;
    CliResult r = f.Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(FileExists(f.work())) << "start-up ran";
  }

  // A watch holds the one-instance lock: a second watch and a process run
  // (as the dialog) get the message and change nothing.
  StartWatch();
  const std::string message = "Nelvarin is already running; only one instance may run at a time, so this one ends.\n";
  WriteFileBytes(f.root() + "/other.pdf", Report("555"));
  CliResult second = f.Run({"watch", f.in(), "--into", archive()});
  CliResult process = f.Run({"process", "--yes", f.root() + "/other.pdf"});
  // Run shares the started program's output files; the watch's own lines
  // are not looked at from here on.
  // The message names what runs, so that the user knows what to stop.
  const std::string holder = "\nRunning: nelvarin-cli watch " + f.in() + " --into " + archive() + " (process ";
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err.rfind(message, 0), 0u) << second.err;
  EXPECT_NE(second.err.find(holder), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("systemctl --user stop nelvarin-watch"), std::string::npos) << second.err;
  EXPECT_EQ(process.status, 2);
  EXPECT_EQ(process.err.rfind(message, 0), 0u) << process.err;
  EXPECT_TRUE(FileExists(f.root() + "/other.pdf"));
  EXPECT_EQ(StopWatch().status, 0);
}

// A program of another session (a scheduled job beside a shell: another
// XDG_RUNTIME_DIR) on the same work folder is a second instance too: an undo
// and a process run are refused with the message naming the watch, and the
// run to take back, its files and the watch's log stay as they are.
TEST_F(WatchTest, AProgramOfAnotherSessionOnTheSameWorkFolderIsRefused) {
  const std::string pdf = f.root() + "/other.pdf";
  WriteFileBytes(f.root() + "/done.pdf", Report("554"));
  ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", f.root() + "/done.pdf"}).status, 0);
  const std::string summary = f.root() + "/_201204_summary.csv";
  const std::string summaryBefore = ReadFileBytes(summary);
  const auto runsBefore = FileNames(f.work() + "/runs");
  std::map<std::string, std::string> records;
  for (const std::string& name : runsBefore) records[name] = ReadFileBytes(f.work() + "/runs/" + name);
  StartWatch();
  const std::string logBefore = ReadFileBytes(f.log());
  WriteFileBytes(pdf, Report("555"));

  const std::string other = f.root() + "/other-session";
  fs::create_directory(other);
  f.SetRuntime(other);
  // The command line's words (English outside a Japanese locale).
  const std::string message = "Nelvarin is already running; only one instance may run at a time, so this one ends.\n";
  const std::string holder =
      "\nRunning: nelvarin-cli watch " + f.in() + " --into " + archive() + " (process " + std::to_string(m_pid) + ")";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"undo"}, {"process", "--yes", "--no-show-pdf", "--no-pairing", pdf}}) {
    SCOPED_TRACE(args[0]);
    CliResult r = f.Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(holder), std::string::npos) << r.err;
  }
  EXPECT_TRUE(FileExists(pdf));
  EXPECT_TRUE(FileExists(f.root() + "/554.pdf"));
  EXPECT_EQ(ReadFileBytes(summary), summaryBefore);
  EXPECT_EQ(FileNames(f.work() + "/runs"), runsBefore);
  for (const auto& [name, bytes] : records) EXPECT_EQ(ReadFileBytes(f.work() + "/runs/" + name), bytes) << name;
  // Not emptied by a second start: the watch's log goes on from where it was.
  EXPECT_EQ(ReadFileBytes(f.log()).rfind(logBefore, 0), 0u);
  EXPECT_EQ(StopWatch().status, 0);
}

// The converter holds each report until the test opens its gate, so that
// the test knows which report is in hand and for how long.
class GatedWatchTest : public WatchTest {
 protected:
  GatedWatchTest() : WatchTest("gate") {}
  void TearDown() override {
    OpenGate();  // a converter left waiting ends too
    WatchTest::TearDown();
  }

  std::string started() const { return f.work() + "/gate.started"; }
  std::string gate() const { return f.work() + "/gate.open"; }
  void OpenGate() const {
    if (fs::is_directory(f.work())) WriteFileBytes(gate(), "");
  }
};

TEST_F(GatedWatchTest, SigtermOrCtrlCDuringABatchFinishesTheReportInHandAndExits0) {
  struct Case {
    const char* name;
    int signal;
    bool toGroup;  // as Ctrl-C on a terminal: to the whole foreground job
  } cases[] = {
      {"SIGTERM to the watch", SIGTERM, false},
      {"Ctrl-C: SIGINT to the job", SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archive());
    fs::create_directory(archive());
    fs::remove(started());
    fs::remove(gate());
    // One converter at a time: the gate's note names the report in hand.
    StartWatch({"--jobs=1"});
    for (const char* name : {"101", "102", "103"}) Arrive(std::string("r") + name + ".pdf", Report(name));
    // The first report in name order is in the converter's hands, and stays
    // there until the gate opens after the signal.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(started()); })) << f.StartedErr();
    // It works on a second name of the report, in the run's own folder.
    EXPECT_EQ(ReadFileBytes(ReadFileBytes(started())), Report("101"));
    kill(c.toGroup ? -m_pid : m_pid, c.signal);
    OpenGate();
    CliResult r = f.Finish(m_pid);
    m_pid = -1;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LinesWithoutTimes(r.out), "processed r101.pdf -> 101.pdf\nstopped\n") << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FileNames(archive()), (std::vector<std::string>{"101.pdf", "_201204_summary.csv"}));
    EXPECT_EQ(SummaryNumbers(ReadFileBytes(summary())), std::vector<std::string>{"101"});
    EXPECT_EQ(InboxNames(), (std::vector<std::string>{"r102.pdf", "r103.pdf"}));
    EXPECT_EQ(ReadFileBytes(f.in() + "/r102.pdf"), Report("102"));
    for (const char* name : {"102", "103"}) fs::remove(f.in() + "/r" + name + ".pdf");
  }
}


// A report the watch has placed, given again, stays in the archive under its
// inbox name, listed with the row that counts it: one row.
TEST_F(WatchTest, AReportGivenAgainStaysInTheArchiveListedWithItsRow) {
  StartWatch({"--rename=number", "--no-pairing"});
  Arrive("rep_001.pdf", Report("251101-02"));
  ASSERT_TRUE(WaitUntil([&] { return FileExists(archive() + "/251101-02.pdf"); }));
  Arrive("rep_001.pdf", Report("251101-02"));
  const std::string failed = archive() + "/_failed.txt";
  ASSERT_TRUE(WaitUntil([&] { return FileExists(failed); }));
  CliResult r = StopWatch();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(ReadFileBytes(failed),
                               std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t" + archive() +
                                          "/rep_001\\.pdf\\talready counted in " + summary() + " line 3\\n")))
      << ReadFileBytes(failed);
  EXPECT_EQ(FileNames(archive()),
            (std::vector<std::string>{"251101-02.pdf", "_201204_summary.csv", "_failed.txt", "rep_001.pdf"}));
  EXPECT_EQ(SummaryNumbers(ReadFileBytes(summary())), std::vector<std::string>{"251101-02"});
}

}  // namespace

#endif
