#include "process/journal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/file_lock.h"
#include "test/driver_test_fixture.h"
#include "process/processing.h"

namespace {

const std::string kPdf = "the report's bytes";
const std::string kAts = "the spectrum's bytes";
const std::string kRow = "2012/04/08,10:05:30,357,row\r\n";
const std::string kEarlier = "heading\r\n--------\r\n2012/04/01,earlier\r\n";

// The lines a killed run had written, as "key=value" in plain text.
std::string Record(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string bytes = "nelvarin-journal=31\n";
  for (const auto& [key, value] : lines) bytes += key + "=" + HexText(value) + "\n";
  return bytes;
}

class JournalTest : public DriverTest {
 public:
  std::string JournalFolder() const { return Work() + "journal/"; }

  std::string Expand(const std::string& name) const {
    if (name.rfind("{R}", 0) == 0) return Reports() + name.substr(3);
    if (name.rfind("{S}", 0) == 0) return Spectra() + name.substr(3);
    return name;
  }

  void PutRecord(const std::string& bytes, const std::string& name = "0123456789abcdef.jrn") {
    std::filesystem::create_directories(JournalFolder());
    WriteFileBytes(JournalFolder() + name, bytes);
  }

  // A start of the program: the dialog's construction completes what the
  // journal holds.
  void Start() { dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile)); }

  // The plan lines of a report r.pdf in the reports folder, named 357, paired
  // with s.ats of the spectrum folder.
  std::vector<std::pair<std::string, std::string>> Planned() const {
    return {{"input", Reports() + "r.pdf"}, {"converter", ""},
            {"mode", "0"},                  {"dup", "0"},
            {"duration", "600"},            {"dest", Reports() + "357.pdf"},
            {"ats", Spectra() + "s.ats"},   {"summary", Reports() + "_201204_summary.csv"},
            {"row-text", kRow},             {"csv", "0"},
            {"plan", ""}};
  }
};

}  // namespace

// Every moment a kill can strike a report, and what the next start makes of it.
TEST_F(JournalTest, TheNextStartCompletesWhatAKillInterrupted) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    // Writes the files as the kill left them and returns the record's lines.
    std::function<Lines(JournalTest&)> killedAt;
    bool completed;
    std::map<std::string, std::string> files;  // {R}/{S} name -> bytes; "" = absent
    std::string summary;                       // "" = absent
  } cases[] = {
      {"before the report was read: the converter's text goes, the input stays",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + "r.txt", "converter text");
         return Lines{{"input", t.Reports() + "r.pdf"}, {"converter", ""}};
       },
       false, {{"{R}r.pdf", kPdf}, {"{R}r.txt", ""}}, ""},
      {"a text of the user's set aside comes back",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + ".nlv-aside.keep", "the user's text");
         WriteFileBytes(t.Reports() + "r.txt", "converter text");
         return Lines{{"input", t.Reports() + "r.pdf"}, {"usertxt", t.Reports() + ".nlv-aside.keep"},
                      {"converter", ""}};
       },
       false, {{"{R}r.pdf", kPdf}, {"{R}r.txt", "the user's text"}, {"{R}.nlv-aside.keep", ""}}, ""},
      {"during the PDF copy: the half copy goes, nothing is named",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + ".nlv-1.part", "the rep");
         Lines l = t.Planned();
         l.push_back({"pdf-try", t.Reports() + ".nlv-1.part\n" + t.Reports() + "357.pdf"});
         return l;
       },
       false, {{"{R}r.pdf", kPdf}, {"{R}.nlv-1.part", ""}, {"{R}357.pdf", ""}}, ""},
      {"right after the PDF's move: the input goes, spectrum and row follow",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         Lines l = t.Planned();
         l.push_back({"pdf-try", t.Reports() + ".nlv-1.part\n" + t.Reports() + "357.pdf"});
         return l;
       },
       true, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"a taken name tried before: the copy is under the later candidate",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + "357.pdf", "the user's own");
         WriteFileBytes(t.Reports() + "357_1.pdf", kPdf);
         Lines l = t.Planned();
         l.push_back({"pdf-try", t.Reports() + ".nlv-1.part\n" + t.Reports() + "357.pdf"});
         l.push_back({"pdf-try", t.Reports() + ".nlv-1.part\n" + t.Reports() + "357_1.pdf"});
         return l;
       },
       true,
       {{"{R}r.pdf", ""}, {"{R}357.pdf", "the user's own"}, {"{R}357_1.pdf", kPdf}, {"{R}357_1.ats", kAts}},
       kEarlier + kRow},
      {"after the input's removal, during the spectrum copy",
       [](JournalTest& t) {
         std::filesystem::remove(t.Reports() + "r.pdf");
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         WriteFileBytes(t.Reports() + ".nlv-2.part", "the notes");
         Lines l = t.Planned();
         l.push_back({"pdf", t.Reports() + "357.pdf"});
         l.push_back({"ats-try", t.Reports() + ".nlv-2.part\n" + t.Reports() + "357.ats"});
         return l;
       },
       true, {{"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}, {"{R}.nlv-2.part", ""}}, kEarlier + kRow},
      {"after the row's append, before its note: no second row",
       [](JournalTest& t) {
         std::filesystem::remove(t.Reports() + "r.pdf");
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         WriteFileBytes(t.Reports() + "357.ats", kAts);
         WriteFileBytes(t.Reports() + "_201204_summary.csv", kEarlier + kRow);
         Lines l = t.Planned();
         l.push_back({"pdf", t.Reports() + "357.pdf"});
         l.push_back({"ats-done", t.Reports() + "357.ats"});
         l.push_back({"row-at", std::to_string(kEarlier.size())});
         return l;
       },
       true, {{"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"a copy without a name, linked before its note: the input goes, spectrum and row follow",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         Lines l = t.Planned();
         l.push_back({"pdf-try", "\n" + t.Reports() + "357.pdf"});
         return l;
       },
       true, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"a copy without a name, killed before its link: another run's file under the name is not it",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + "357.pdf", "another run's report");
         Lines l = t.Planned();
         l.push_back({"pdf-try", "\n" + t.Reports() + "357.pdf"});
         return l;
       },
       false, {{"{R}r.pdf", kPdf}, {"{R}357.pdf", "another run's report"}, {"{R}357.ats", ""}}, ""},
      {"a spectrum copy without a name, killed before its link: made again",
       [](JournalTest& t) {
         std::filesystem::remove(t.Reports() + "r.pdf");
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         WriteFileBytes(t.Reports() + "357.ats", "another run's spectrum");
         Lines l = t.Planned();
         l.push_back({"pdf", t.Reports() + "357.pdf"});
         l.push_back({"ats-try", "\n" + t.Reports() + "357.ats"});
         return l;
       },
       true, {{"{R}357.pdf", kPdf}, {"{R}357.ats", "another run's spectrum"}, {"{R}357_1.ats", kAts}},
       kEarlier + kRow},
      {"an input that differs from the copy is kept",
       [](JournalTest& t) {
         WriteFileBytes(t.Reports() + "r.pdf", "another report now");
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         Lines l = t.Planned();
         l.push_back({"pdf", t.Reports() + "357.pdf"});
         return l;
       },
       false, {{"{R}r.pdf", "another report now"}, {"{R}357.pdf", kPdf}, {"{R}357.ats", ""}}, kEarlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseConverter("copy");
    WriteFileBytes(Reports() + "r.pdf", kPdf);
    WriteFileBytes(Spectra() + "s.ats", kAts);
    WriteFileBytes(Reports() + "_201204_summary.csv", kEarlier);
    for (const char* name : {"357.pdf", "357_1.pdf", "357.ats", "357_1.ats", "r.txt"})
      std::filesystem::remove(Reports() + name);
    PutRecord(Record(c.killedAt(*this)));
    view.shown.clear();

    Start();
    EXPECT_EQ(dlg->m_Context.completedAtStart.size(), c.completed ? 1u : 0u);
    for (const auto& [name, bytes] : c.files) {
      const std::string path = Expand(name);
      if (bytes.empty()) {
        EXPECT_FALSE(FileExists(path)) << name;
      } else {
        EXPECT_EQ(ReadFileBytes(path), bytes) << name;
      }
    }
    EXPECT_EQ(ReadFileBytes(Reports() + "_201204_summary.csv"), c.summary.empty() ? kEarlier : c.summary);
    // The record is done with, and the next start finds nothing to do.
    EXPECT_TRUE(std::filesystem::is_empty(JournalFolder()));
    if (c.completed) {
      EXPECT_EQ(LogLines(Work()),
                std::vector<std::string>{"RecoverInterruptedReports() : completed " + Reports() + "r.pdf -> " +
                                         Expand(c.files.count("{R}357_1.pdf") ? "{R}357_1.pdf" : "{R}357.pdf") +
                                         ",0"});
    }
    EXPECT_TRUE(view.shown.empty());
  }
}

TEST_F(JournalTest, AnUnreadableRecordIsSetAsideAndNamed) {
  for (const std::string& bytes :
       {std::string("garbage\n"), Record(Planned()).substr(0, 200), Record({{"plan", ""}}),
        std::string("nelvarin-journal=31\ninput=zz\n")}) {
    SCOPED_TRACE(bytes);
    UseConverter("copy");
    WriteFileBytes(Reports() + "r.pdf", kPdf);
    PutRecord(bytes);
    view.shown.clear();
    Start();
    const std::string aside = JournalFolder() + "0123456789abcdef.jrn.unreadable";
    EXPECT_EQ(ReadFileBytes(aside), bytes);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].kind, MessageKind::kError);
    // The message names the path with the platform's separators.
    auto slashes = [](std::string text) {
      std::replace(text.begin(), text.end(), '\\', '/');
      return text;
    };
    EXPECT_EQ(slashes(view.shown[0].text), slashes("中断された処理の記録を読めないため、使わずに残しました。\n" + aside));
    EXPECT_EQ(ReadFileBytes(Reports() + "r.pdf"), kPdf);
    EXPECT_TRUE(dlg->m_Context.completedAtStart.empty());
  }
}

TEST_F(JournalTest, ARecordThatARunningReportHoldsIsLeftToIt) {
  WriteFileBytes(Reports() + "357.pdf", kPdf);
  WriteFileBytes(Reports() + "r.pdf", kPdf);
  auto lines = Planned();
  lines.push_back({"pdf", Reports() + "357.pdf"});
  PutRecord(Record(lines));
  FileLock running;
  ASSERT_EQ(running.Lock(Utf8ToUtf16(JournalFolder() + "0123456789abcdef.jrn").value(), false),
            FileLockResult::kLocked);
  Start();
  EXPECT_TRUE(dlg->m_Context.completedAtStart.empty());
  EXPECT_TRUE(FileExists(Reports() + "r.pdf"));
  EXPECT_TRUE(FileExists(JournalFolder() + "0123456789abcdef.jrn"));
}

TEST_F(JournalTest, AReportThatReturnsLeavesNoRecord) {
  PutReport("r.pdf");
  EXPECT_EQ(dlg->DoProcess(0), 0);
  PutReport("bad.pdf", {.measureNo = "9"});
  WriteFileBytes(Reports() + "bad.pdf", "no report at all");
  EXPECT_EQ(dlg->DoProcess(0), -1);
  EXPECT_TRUE(std::filesystem::is_empty(JournalFolder()));
}

// A batch keeps one record file, empty between reports, and leaves none; an
// empty record that a killed batch left behind is nothing to complete.
TEST_F(JournalTest, ABatchKeepsOneRecordFileEmptyBetweenReports) {
  auto records = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(JournalFolder())) found.push_back(e.path());
    return found;
  };
  {
    ReportBatch batch;
    std::vector<std::filesystem::path> first;
    for (const char* name : {"a.pdf", "b.pdf"}) {
      const std::string pdf = PutReport(name, {.measureNo = name[0] == 'a' ? "1" : "2"});
      ReportResult result = ProcessReport(dlg->CurrentSettings(), dlg->CurrentContext(), view, pdf, false, &batch);
      EXPECT_EQ(result.status, 0);
      const auto now = records();
      ASSERT_EQ(now.size(), 1u);
      EXPECT_EQ(std::filesystem::file_size(now[0]), 0u);
      if (first.empty()) first = now;
      EXPECT_EQ(now, first);
    }
    // Killed here, the batch would leave the empty file behind.
    std::filesystem::copy_file(first[0], JournalFolder() + "fedcba9876543210.jrn");
  }
  ASSERT_EQ(records().size(), 1u);
  Start();
  EXPECT_TRUE(dlg->m_Context.completedAtStart.empty());
  EXPECT_TRUE(view.shown.empty());
  EXPECT_TRUE(records().empty());
}
