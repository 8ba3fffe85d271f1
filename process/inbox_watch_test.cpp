// The inbox watch on a real folder, with the processing of a report replaced
// by a recorder: what is taken, when, and what is told. The watch's clock is
// the test's: settle times pass when the test moves it on.

#include "process/inbox_watch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/codepage.h"
#include "platform/file_lock.h"
#include "test/manual_clock.h"
#include "test/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }
std::string U8(const std::u16string& utf16) { return Utf16ToUtf8(utf16).value(); }

std::string KindName(InboxEventKind kind) {
  switch (kind) {
    case InboxEventKind::kProcessed: return "processed";
    case InboxEventKind::kFailed: return "failed";
    case InboxEventKind::kLeftAlone: return "left alone";
    case InboxEventKind::kGone: return "gone";
    case InboxEventKind::kStillWriting: return "still writing";
    case InboxEventKind::kNotReadable: return "not readable";
    case InboxEventKind::kHeldElsewhere: return "held";
    case InboxEventKind::kWaiting: return "waiting";
    case InboxEventKind::kProblem: return "problem";
  }
  return "?";
}

class InboxWatchTest : public testing::Test {
 protected:
  InboxWatchTest() {
    fs::create_directory(m_dir / "in");
    fs::create_directory(m_dir / "archive");
    m_settings.inbox = U16(m_dir / "in");
    m_settings.archive = U16(m_dir / "archive");
    m_settings.settle = 300ms;
    m_settings.rescan = 500ms;
    // The files these tests write are closed at once: the settle time is
    // what most of them are about. Taking on close has its own test.
    m_settings.takeOnClose = false;
  }
  ~InboxWatchTest() override { Stop(); }

  void Start() {
    m_clock = std::make_unique<ManualClock>();
    m_thread = std::thread([this, clock = m_clock.get()] {
      InboxWatch watch(
          m_settings,
          [this](const std::u16string& pdf) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_processed.push_back(U8(pdf));
            if (m_answer) return m_answer(pdf, static_cast<int>(m_processed.size()) - 1);
            return ReportOutcome{true, {}, pdf};
          },
          [this](const InboxEvent& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(e);
          },
          clock);
      watch.Run(m_stop);
    });
  }
  void Stop() {
    m_stop = true;
    if (m_clock) m_clock->Release();
    if (m_thread.joinable()) m_thread.join();
  }
  // Moves the clock on in steps of 100 ms until condition holds, a minute at
  // most; whether it holds.
  bool AdvanceUntil(const std::function<bool()>& condition) {
    for (int step = 0; step < 600 && !condition(); ++step) m_clock->Advance(100ms);
    return condition();
  }
  std::vector<std::string> Processed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processed;
  }
  int Count(InboxEventKind kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(), [&](auto& e) { return e.kind == kind; }));
  }

  // Everything told, one line each, for failure messages.
  std::string Told() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (const InboxEvent& e : m_events)
      text += KindName(e.kind) + " " + U8(e.name) + ": " + e.detail + "\n";
    return text;
  }

  // The folder's names in byte order (the platforms list in orders of their
  // own), without the watch's note in its inbox (its own test looks at it).
  std::string Names(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(m_dir / folder))
      if (entry.path().filename() != U8(kInboxMarkerName)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& name : found) names += name + " ";
    return names;
  }

  TempDir m_dir;
  InboxWatchSettings m_settings;
  // What the processing answers for a PDF at its nth call (from 0); when
  // empty, every report is done.
  std::function<ReportOutcome(const std::u16string& pdf, int call)> m_answer;
  std::atomic<bool> m_stop{false};
  std::unique_ptr<ManualClock> m_clock;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_processed;
  std::vector<InboxEvent> m_events;
};

TEST_F(InboxWatchTest, APdfThatKeepsBeingWrittenIsToldOnceAndTakenWhenItStops) {
  m_settings.settle = 2000ms;
  m_settings.stillWritingNotice = 1000ms;
  Start();
  const std::string pdf = m_dir / "in/endless.pdf";
  // Written to every 100 ms for 1.5 s: it never settles while this goes on.
  for (int i = 0; i < 15; ++i) {
    std::ofstream(pdf, std::ios::app | std::ios::binary) << "line " << i << "\n";
    m_clock->Advance(100ms);
    ASSERT_EQ(Processed().size(), 0u) << "taken while being written, after " << i + 1 << " writes";
  }
  EXPECT_EQ(Count(InboxEventKind::kStillWriting), 1) << Told();
  // Not before the settle time has passed since the last write.
  m_clock->Pass(1900ms, 100ms);
  EXPECT_EQ(Processed().size(), 0u) << Told();
  EXPECT_TRUE(AdvanceUntil([&] { return !Processed().empty(); })) << Told();
  Stop();
  // Compared with '/' for every separator, as Windows writes '\\'.
  std::vector<std::string> processed = Processed();
  processed.push_back(m_dir / "archive/endless.pdf");
  for (std::string& path : processed) std::replace(path.begin(), path.end(), '\\', '/');
  ASSERT_EQ(processed.size(), 2u) << Told() << "in the inbox: " << Names("in") << "\nin the archive: " << Names("archive");
  EXPECT_EQ(processed[0], processed[1]);
  EXPECT_EQ(ReadFileBytes(m_dir / "archive/endless.pdf").size(), 15 * 7u + 5u);
}

// Reports copied in together (a folder's files at once) are taken in name
// order, whatever order they arrived in.
TEST_F(InboxWatchTest, ReportsArrivingTogetherAreTakenInNameOrder) {
  for (const char* name : {"c.pdf", "a.pdf", "b.pdf"}) WriteFileBytes(m_dir / ("in/" + std::string(name)), name);
  Start();
  ASSERT_TRUE(AdvanceUntil([&] { return Processed().size() == 3; })) << Told();
  Stop();
  std::vector<std::string> names;
  for (const std::string& path : Processed()) names.push_back(fs::path(path).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
  EXPECT_EQ(Told(), "processed a.pdf: a.pdf\nprocessed b.pdf: b.pdf\nprocessed c.pdf: c.pdf\n");
}

// Other files and folders are told once they have stayed for the settle
// time, once; a file written under a temporary name and renamed to a PDF
// within it is never told, and a PDF removed before it settled is told as
// gone, with nothing done.
TEST_F(InboxWatchTest, OtherFilesAreToldOnceTheyStayAndAPdfRemovedWhileSettlingIsGone) {
  WriteFileBytes(m_dir / "in/notes.txt", "not a report");
  fs::create_directory(m_dir / "in/sub.pdf");
  WriteFileBytes(m_dir / "in/brief.pdf", "report 100");
  WriteFileBytes(m_dir / "in/.whole.pdf.part", "report 200");
  Start();
  m_clock->Advance(100ms);
  EXPECT_EQ(Told(), "") << "told before the settle time";
  fs::rename(m_dir / "in/.whole.pdf.part", m_dir / "in/whole.pdf");
  fs::remove(m_dir / "in/brief.pdf");
  ASSERT_TRUE(AdvanceUntil([&] { return !Processed().empty(); })) << Told();
  // Several settle times later, nothing more is told.
  m_clock->Pass(1000ms, 100ms);
  Stop();
  std::vector<std::string> told;
  for (std::string text = Told(); !text.empty(); text.erase(0, text.find('\n') + 1))
    told.push_back(text.substr(0, text.find('\n')));
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{
                      "gone brief.pdf: removed from the inbox before it was complete; nothing was done",
                      "left alone notes.txt: not a PDF", "left alone sub.pdf: a folder",
                      "processed whole.pdf: whole.pdf"}));
  EXPECT_EQ(Names("in"), "notes.txt sub.pdf ");
  EXPECT_EQ(Names("archive"), "whole.pdf ");
}

// Another run (the dialog, a process run of another user) is processing a
// PDF where it lies in the inbox: moving it away would pull it from under
// that run. It stays until that run lets go, and is then taken as any other.
TEST_F(InboxWatchTest, APdfAnotherRunHoldsIsLeftInTheInboxUntilItIsFree) {
  const std::string pdf = m_dir / "in/held.pdf";
  WriteFileBytes(pdf, "report");
  FileLock otherRun;
  ASSERT_EQ(otherRun.Lock(U16(pdf), false), FileLockResult::kLocked);
  Start();
  ASSERT_TRUE(AdvanceUntil([&] { return Count(InboxEventKind::kHeldElsewhere) > 0; })) << Told();
  // Several settle times later: told once, and still where it was.
  m_clock->Pass(1000ms, 100ms);
  EXPECT_EQ(Told(), "held held.pdf: being processed by another run; left in the inbox until it is free\n");
  EXPECT_EQ(Processed(), std::vector<std::string>{});
  EXPECT_EQ(Names("in"), "held.pdf ");
  EXPECT_EQ(Names("archive"), "");

  otherRun.Unlock();
  ASSERT_TRUE(AdvanceUntil([&] { return !Processed().empty(); })) << Told();
  Stop();
  EXPECT_EQ(Processed().size(), 1u);
  EXPECT_EQ(Count(InboxEventKind::kFailed), 0) << Told();
  EXPECT_EQ(Names("in"), "");
  EXPECT_EQ(Names("archive"), "held.pdf ");
}

// Claimed by another run in the moment between the look and the move: the
// processing finds it held. It goes back into the inbox under its own name,
// unlisted, and is taken again once it is free; when a new PDF has taken its
// name in the inbox meanwhile, it stays in the archive and is listed.
TEST_F(InboxWatchTest, AReportClaimedElsewhereAsItIsMovedGoesBackToTheInbox) {
  struct Case {
    const char* name;
    bool newArrivalTakesTheName;
    std::vector<std::string> processed;  // in the archive
    std::string told;
    std::string archive;
  } cases[] = {
      {"put back", false, {"r.pdf", "r.pdf"},
       "held r.pdf: taken by another run as it was moved; put back in the inbox\nprocessed r.pdf: r.pdf\n", "r.pdf "},
      {"its name taken in the inbox", true, {"r.pdf", "r_1.pdf"},
       "failed r.pdf: held by another run, and it cannot be put back in the inbox\nprocessed r.pdf: r_1.pdf\n",
       "_failed.txt r.pdf r_1.pdf "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_dir / "in");
    fs::remove_all(m_dir / "archive");
    fs::create_directory(m_dir / "in");
    fs::create_directory(m_dir / "archive");
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_processed.clear();
      m_events.clear();
    }
    m_answer = [&](const std::u16string& pdf, int call) {
      if (call > 0) return ReportOutcome{true, {}, pdf};
      if (c.newArrivalTakesTheName) WriteFileBytes(m_dir / "in/r.pdf", "a newer report");
      ReportOutcome held;
      held.heldElsewhere = true;
      return held;
    };
    WriteFileBytes(m_dir / "in/r.pdf", "report");
    m_stop = false;
    Start();
    ASSERT_TRUE(AdvanceUntil([&] { return Processed().size() == 2; })) << Told();
    Stop();
    std::vector<std::string> processed;
    for (const std::string& path : Processed()) processed.push_back(fs::path(path).filename().string());
    EXPECT_EQ(processed, c.processed);
    EXPECT_EQ(Told(), c.told);
    EXPECT_EQ(Names("in"), "");
    EXPECT_EQ(Names("archive"), c.archive);
    if (c.newArrivalTakesTheName) {
      EXPECT_EQ(ReadFileBytes(m_dir / "archive/r.pdf"), "report");
      const std::string list = ReadFileBytes(m_dir / "archive/_failed.txt");
      EXPECT_NE(list.find("\t" + (m_dir / "archive") + TempDir::Sep() +
                          "r.pdf\theld by another run, and it cannot be put back in the inbox\n"),
                std::string::npos)
          << list;
    }
  }
}

// A writer that pauses for longer than the settle time has not finished: a
// report, or the spectrum file a report needs, is waited for as long as
// someone has it open for writing, and taken whole once it is closed.
TEST_F(InboxWatchTest, AFileAWriterStillHoldsIsWaitedForPastTheSettleTimeAndTakenOnceClosed) {
  struct Case {
    const char* name;
    const char* held;  // in the test's folder
    std::string told;
    int callsWhileHeld;  // processing calls while the writer holds the file
  } cases[] = {
      {"the report", "in/r.pdf",
       "still writing r.pdf: unchanged for the settle time but still open for writing; left in the inbox until it "
       "is closed\nprocessed r.pdf: r.pdf\n",
       0},
      {"its spectrum file", "spectra/s.ats",
       "waiting r.pdf: its spectrum file s.ats is still being written; put back in the inbox until it is complete\n"
       "processed r.pdf: r.pdf\n",
       1},
  };
  fs::create_directory(m_dir / "spectra");
  const std::string spectrum = m_dir / "spectra/s.ats";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"in", "archive"}) {
      fs::remove_all(m_dir / folder);
      fs::create_directory(m_dir / folder);
    }
    fs::remove(spectrum);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_processed.clear();
      m_events.clear();
    }
    // The processing's own check, on the writer alone: the times of files
    // on disk do not follow the test's clock.
    m_answer = [&](const std::u16string& pdf, int) {
      ReportOutcome outcome{true, {}, pdf};
      if (StillBeingWritten(U16(spectrum), 0ms)) {
        outcome.ok = false;
        outcome.waitFor = U16(spectrum);
      }
      return outcome;
    };
    const std::string pdf = m_dir / "in/r.pdf";
    WriteFileBytes(spectrum, "spectrum head\n");
    WriteFileBytes(pdf, "report head\n");
    // Half written, and the writer pauses with the file open.
    auto writer = std::make_unique<std::ofstream>(m_dir / c.held, std::ios::app | std::ios::binary);
    *writer << "first half\n" << std::flush;
    m_stop = false;
    Start();
    m_clock->Pass(3000ms, 100ms);
    EXPECT_EQ(Processed().size(), static_cast<size_t>(c.callsWhileHeld)) << Told();
    EXPECT_EQ(Names("in"), "r.pdf ");
    EXPECT_EQ(Names("archive"), "");

    *writer << "second half\n";
    writer.reset();
    ASSERT_TRUE(AdvanceUntil([&] { return Processed().size() == static_cast<size_t>(c.callsWhileHeld) + 1; }))
        << Told();
    Stop();
    EXPECT_EQ(Told(), c.told);
    EXPECT_EQ(Names("in"), "");
    EXPECT_EQ(Names("archive"), "r.pdf ");
    const std::string whole = c.callsWhileHeld == 0 ? "report head\nfirst half\nsecond half\n" : "report head\n";
    EXPECT_EQ(ReadFileBytes(m_dir / "archive/r.pdf"), whole);
  }
}

#ifndef _WIN32
// A name of bytes that are not UTF-8 (code page 932 from a share) cannot be
// handed to the processing: it is listed as failed, told once, and left
// where it lies; the names show each such byte as \xNN.
TEST_F(InboxWatchTest, APdfWhoseNameIsNotTextIsListedAsFailedOnceAndLeftAlone) {
  const std::string bytes = "\x83\x65\x83\x58\x83\x67";  // テスト in code page 932
  WriteFileBytes(m_dir / ("in/" + bytes + ".pdf"), "report");
  WriteFileBytes(m_dir / ("in/" + bytes + ".txt"), "notes");
  WriteFileBytes(m_dir / "in/ok.pdf", "report");
  Start();
  ASSERT_TRUE(AdvanceUntil([&] { return !Processed().empty(); })) << Told();
  m_clock->Pass(1000ms, 100ms);
  Stop();
  const std::string step =
      "its name is not UTF-8 text (shown with \\xNN for each byte that is not); rename it to have it taken";
  std::vector<std::string> told;
  for (std::string text = Told(); !text.empty(); text.erase(0, text.find('\n') + 1))
    told.push_back(text.substr(0, text.find('\n')));
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"failed \\x83e\\x83X\\x83g.pdf: " + step + "; left in the inbox",
                                            "left alone \\x83e\\x83X\\x83g.txt: not a PDF",
                                            "processed ok.pdf: ok.pdf"}));
  const std::string list = ReadFileBytes(m_dir / "archive/_failed.txt");
  EXPECT_TRUE(std::regex_match(list, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\t.*\\n")))
      << list;
  EXPECT_NE(list.find("\t" + (m_dir / "in") + "/\\x83e\\x83X\\x83g.pdf\t" + step + "\n"), std::string::npos)
      << list;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
  EXPECT_TRUE(fs::exists(m_dir / ("in/" + bytes + ".pdf")));
  EXPECT_EQ(Names("archive"), "_failed.txt ok.pdf ");
}
#endif

// A name that is text but has a character code page 932 lacks cannot be
// handed to the processing either, and the reason says so: not moved,
// listed once, told once.
TEST_F(InboxWatchTest, APdfWhoseNameTheCodePageLacksIsListedWithThatReason) {
  WriteFileBytes(m_dir / "in/caf\xc3\xa9.pdf", "report");
  WriteFileBytes(m_dir / "in/ok.pdf", "report");
  Start();
  ASSERT_TRUE(AdvanceUntil([&] { return !Processed().empty(); })) << Told();
  m_clock->Pass(1000ms, 100ms);
  Stop();
  const std::string step =
      "its name has a character that the station's code page (932) lacks; rename it to have it taken";
  std::vector<std::string> told;
  for (std::string text = Told(); !text.empty(); text.erase(0, text.find('\n') + 1))
    told.push_back(text.substr(0, text.find('\n')));
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"failed caf\xc3\xa9.pdf: " + step + "; left in the inbox",
                                            "processed ok.pdf: ok.pdf"}));
  const std::string list = ReadFileBytes(m_dir / "archive/_failed.txt");
  EXPECT_NE(list.find("caf\xc3\xa9.pdf\t" + step + "\n"), std::string::npos) << list;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1) << list;
  EXPECT_TRUE(FileExists(m_dir / "in/caf\xc3\xa9.pdf"));
  EXPECT_EQ(Names("archive"), "_failed.txt ok.pdf ");
}

// The watch keeps its note in the inbox, never takes or tells it, and the
// processing knows a report there by it.
TEST_F(InboxWatchTest, TheWatchKeepsItsNoteInTheInbox) {
  WriteFileBytes(m_dir / "in/r.pdf", "report");
  EXPECT_FALSE(LiesInWatchedInbox(m_dir / "in/r.pdf"));
  Start();
  ASSERT_TRUE(AdvanceUntil([&] { return !Processed().empty(); })) << Told();
  m_clock->Pass(1000ms, 100ms);
  Stop();
  EXPECT_EQ(Told(), "processed r.pdf: r.pdf\n");
  EXPECT_TRUE(fs::exists(m_dir / ("in/" + U8(kInboxMarkerName))));
  EXPECT_TRUE(LiesInWatchedInbox(m_dir / "in/another.pdf"));
  EXPECT_FALSE(LiesInWatchedInbox(m_dir / "archive/r.pdf"));
}

}  // namespace

// Where the system tells that the writer closed a PDF, it is taken then, not
// a settle time later; one still open for writing waits for its close.
TEST_F(InboxWatchTest, APdfItsWriterClosedIsTakenAtOnceAndAnOpenOneWhenClosed) {
  m_settings.takeOnClose = true;
  m_settings.settle = 60s;
  WriteFileBytes(m_dir / "in/closed.pdf", "%PDF closed");
  auto open = std::make_unique<std::ofstream>(DiskPath(m_dir / "in/open.pdf"), std::ios::binary);
  *open << "%PDF half" << std::flush;
  Start();
  // Steps of 100 ms, far below the settle time.
  auto within = [&](int steps, const std::function<bool()>& condition) {
    for (int step = 0; step < steps && !condition(); ++step) m_clock->Advance(100ms);
    return condition();
  };
  ASSERT_TRUE(within(50, [&] { return Processed().size() == 1; })) << Told();
  EXPECT_EQ(fs::path(Processed()[0]).filename(), "closed.pdf");
  EXPECT_FALSE(within(10, [&] { return Processed().size() > 1; })) << "taken while its writer held it";
  open.reset();
  ASSERT_TRUE(within(50, [&] { return Processed().size() == 2; })) << Told();
  EXPECT_EQ(fs::path(Processed()[1]).filename(), "open.pdf");
  EXPECT_EQ(Count(InboxEventKind::kStillWriting), 0) << Told();
}
