#include "process/undo.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <functional>
#include <map>

#include "output/result_csv.h"
#include "platform/file_lock.h"
#include "process/report_plan.h"
#include "test/driver_test_fixture.h"
#include "text/narrow_path.h"

namespace {

std::u16string Wide(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }

// Every file under folder (relative name -> bytes).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DiskPath(folder))) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), DiskPath(folder)).string();
    files[name] = ReadFileBytes(entry.path().string());
  }
  return files;
}

const std::string kHeadingLine = ResultCsvHeadingLines();
// A row of an earlier run, 52 columns as every summary row.
const std::string kEarlierRow = "earlier" + std::string(51, ',') + "\r\n";

// A row with its fourth value changed, as a spreadsheet saves a correction.
std::string Corrected(const std::string& row) {
  size_t at = 0;
  for (int comma = 0; comma < 3; ++comma) at = row.find(',', at) + 1;
  return row.substr(0, at) + "corrected" + row.substr(at);
}

}  // namespace

class UndoTest : public DriverTest {
 public:
  void SetUp() override {
    DriverTest::SetUp();
    dlg->m_ShowPDF = 0;
    view.controls.showPdf = 0;
  }

  // Report "PDFs" with the given measurement numbers, named r<tag><i>.pdf.
  std::vector<std::u16string> Put(const std::vector<std::string>& numbers, const std::string& tag) {
    std::vector<std::u16string> paths;
    for (size_t i = 0; i < numbers.size(); ++i) {
      std::string path = Reports() + "r" + tag + std::to_string(i) + ".pdf";
      WriteFileBytes(path, ReportText({.measureNo = numbers[i]}) + tag + std::to_string(i));
      paths.push_back(Wide(path));
    }
    return paths;
  }

  void WithPairingAndCsvs() {
    WriteFileBytes(Spectra() + "20120408_01.ats", AtsFile());
    SetSpectrumFolder(Spectra());
    dlg->m_ATSPairing = 1;
    view.controls.atsPairing = 1;
    dlg->m_PerReportCSV = 1;
    view.controls.perReportCsv = 1;
  }

  RunRecord Newest() {
    std::vector<RunRecord> runs = ListRuns(Work());
    EXPECT_FALSE(runs.empty());
    return runs.empty() ? RunRecord{} : runs.front();
  }

  ProcessLog Log() { return ProcessLog::InFolder(Work()); }
};

TEST_F(UndoTest, ABatchTakenBackLeavesTheFolderAsItWas) {
  WithPairingAndCsvs();
  WriteFileBytes(Reports() + "357.pdf", "an earlier report of the same number");
  WriteFileBytes(Reports() + "_201204_summary.csv", kHeadingLine + kEarlierRow);
  auto paths = Put({"357", "357", "358"}, "a");
  // A report whose text carries no values fails and changes nothing.
  WriteFileBytes(Reports() + "broken.pdf", "no report here");
  paths.insert(paths.begin() + 1, Wide(Reports() + "broken.pdf"));
  const auto before = Snapshot(Reports());
  const auto spectraBefore = Snapshot(Spectra());

  dlg->OnDropFiles(paths);
  ASSERT_EQ(dlg->m_LastDoneCount, 3);
  ASSERT_TRUE(FileExists(Reports() + "357_2.pdf"));
  ASSERT_TRUE(FileExists(Reports() + "357_2.csv"));

  RunRecord run = Newest();
  EXPECT_EQ(run.frontEnd, RunFrontEnd::kDialog);
  EXPECT_EQ(run.reports.size(), 3u);
  UndoOutcome outcome = UndoRun(run, Log(), false);
  EXPECT_TRUE(outcome.left.empty()) << UndoItemText(outcome.left.front(), false);

  auto after = Snapshot(Reports());
  // The converter's text of the failed report is not the batch's to take back.
  after.erase("broken.txt");
  EXPECT_EQ(after, before);
  EXPECT_EQ(Snapshot(Spectra()), spectraBefore);
  EXPECT_NE(LogLines(Work()).back().find("Undo() Out : " + run.id), std::string::npos);

  // A second undo of the same run changes nothing.
  RunRecord again = Newest();
  EXPECT_TRUE(again.undone);
  UndoOutcome second = UndoRun(again, Log(), false);
  EXPECT_TRUE(second.alreadyUndone);
  after = Snapshot(Reports());
  after.erase("broken.txt");
  EXPECT_EQ(after, before);
}

TEST_F(UndoTest, AnEarlierRunTakenBackAfterALaterOneKeepsTheLaterRows) {
  dlg->OnDropFiles(Put({"101", "102"}, "a"));
  const std::string first = Newest().id;
  dlg->OnDropFiles(Put({"101", "103"}, "b"));  // 101 again: 101_1.pdf
  const std::string summaryPath = Reports() + "_201204_summary.csv";
  const std::string both = ReadFileBytes(summaryPath);

  RunRecord run;
  ASSERT_TRUE(LoadRun(Work(), first, run));
  UndoOutcome outcome = UndoRun(run, Log(), false);
  EXPECT_TRUE(outcome.left.empty());
  EXPECT_TRUE(FileExists(Reports() + "ra0.pdf"));
  EXPECT_TRUE(FileExists(Reports() + "ra1.pdf"));
  EXPECT_FALSE(FileExists(Reports() + "101.pdf"));
  EXPECT_TRUE(FileExists(Reports() + "101_1.pdf"));
  EXPECT_TRUE(FileExists(Reports() + "103.pdf"));
  // Only the second run's rows are left, byte for byte as they were.
  std::vector<std::string> rows;
  const std::string summary = ReadFileBytes(summaryPath);
  ASSERT_EQ(summary.compare(0, kHeadingLine.size(), kHeadingLine), 0);
  EXPECT_EQ(kHeadingLine + both.substr(both.size() - (summary.size() - kHeadingLine.size())), summary);
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 4);
}

TEST_F(UndoTest, WhatChangedSinceIsLeftAndNamedAndTheRestTakenBack) {
  WithPairingAndCsvs();
  dlg->OnDropFiles(Put({"201", "202", "203"}, "a"));
  WriteFileBytes(Reports() + "201.pdf", "edited after the batch");
  std::filesystem::remove(DiskPath(Reports() + "202.ats"));
  WriteFileBytes(Reports() + "ra2.pdf", "a new report under the input's name");

  RunRecord run = Newest();
  // The dry run says the same and changes nothing.
  const auto before = Snapshot(Reports());
  UndoOutcome preview = UndoRun(run, Log(), true);
  EXPECT_EQ(Snapshot(Reports()), before);
  EXPECT_FALSE(Newest().undoBegun);

  UndoOutcome outcome = UndoRun(run, Log(), false);
  std::vector<std::string> left;
  for (const UndoItem& item : outcome.left) left.push_back(UndoItemText(item, false));
  std::vector<std::string> previewLeft;
  for (const UndoItem& item : preview.left) previewLeft.push_back(UndoItemText(item, false));
  EXPECT_EQ(left, previewLeft);
  const std::string r = Reports();
  EXPECT_EQ(left, (std::vector<std::string>{
                      "PDF back to its name: " + r + "203.pdf -> " + r + "ra2.pdf (another file has that name; left as it is)",
                      "spectrum copy removed: " + r + "202.ats (no longer there; left as it is)",
                      "PDF back to its name: " + r + "201.pdf -> " + r + "ra0.pdf (changed since; left as it is)",
                  }));
  EXPECT_TRUE(FileExists(r + "ra1.pdf"));
  EXPECT_FALSE(FileExists(r + "202.csv"));
  EXPECT_FALSE(FileExists(r + "201.ats"));
  EXPECT_EQ(ReadFileBytes(r + "201.pdf"), "edited after the batch");
  // Every row of the run is out: the summary the run made is gone.
  EXPECT_FALSE(FileExists(r + "_201204_summary.csv"));
}

TEST_F(UndoTest, AnUndoThatAKillInterruptedIsFinishedAtTheNextStart) {
  WithPairingAndCsvs();
  WriteFileBytes(Reports() + "_201204_summary.csv", kHeadingLine + kEarlierRow);
  auto paths = Put({"301", "302"}, "a");
  const auto before = Snapshot(Reports());
  dlg->OnDropFiles(paths);
  RunRecord run = Newest();
  // Killed after the rows went and the last report's PDF was moved back.
  ASSERT_TRUE(NoteUndoBegun(run));
  const std::string withRows = ReadFileBytes(Reports() + "_201204_summary.csv");
  const std::string withoutRows = kHeadingLine + kEarlierRow;
  ASSERT_TRUE(NoteSummaryEdit(run, {run.reports[0].summary, ContentFingerprint(withRows),
                                    ContentFingerprint(withoutRows), false}));
  WriteFileBytes(Reports() + "_201204_summary.csv", withoutRows);
  std::filesystem::rename(DiskPath(Reports() + "302.pdf"), DiskPath(Reports() + "ra1.pdf"));

  EXPECT_EQ(FinishInterruptedUndos(Work(), Log()), std::vector<std::string>{run.id});
  EXPECT_EQ(Snapshot(Reports()), before);
  for (const std::string& line : LogLines(Work())) EXPECT_EQ(line.find("## ERR : Undo()"), std::string::npos) << line;
  EXPECT_TRUE(Newest().undone);
  EXPECT_TRUE(FinishInterruptedUndos(Work(), Log()).empty());
}

TEST_F(UndoTest, RowsAppendedBetweenAKilledUndoAndTheNextStartStay) {
  const std::string summaryPath = Reports() + "_201204_summary.csv";
  const std::string earlier = kHeadingLine + kEarlierRow;
  // Killed after its edit of the summary, or just before it; meanwhile
  // another program copy appended a row, the same bytes as one of the run's
  // (the report processed again) or another.
  struct Case {
    const char* name;
    bool edited;
    bool sameBytes;
  } cases[] = {
      {"edited, then the run's row again", true, true},
      {"edited, then another row", true, false},
      {"not edited yet, then another row", false, false},
  };
  int tag = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(summaryPath, earlier);
    dlg->OnDropFiles(Put({"301", "302"}, std::string(1, static_cast<char>('a' + tag++))));
    RunRecord run = Newest();
    const std::string withRows = ReadFileBytes(summaryPath);
    ASSERT_TRUE(NoteUndoBegun(run));
    ASSERT_TRUE(NoteSummaryEdit(run, {run.reports[0].summary, ContentFingerprint(withRows), ContentFingerprint(earlier),
                                      false, static_cast<int64_t>(earlier.size()),
                                      static_cast<int64_t>(withRows.size())}));
    const std::string appended = c.sameBytes ? run.reports[0].row : kEarlierRow;
    WriteFileBytes(summaryPath, (c.edited ? earlier : withRows) + appended);

    EXPECT_EQ(FinishInterruptedUndos(Work(), Log()), std::vector<std::string>{run.id});
    EXPECT_EQ(ReadFileBytes(summaryPath), earlier + appended);
  }
}

TEST(SummaryWithoutRowsTest, RowsLeaveWhereTheyStandAndNowhereElse) {
  const std::string h = "h\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, int64_t>> rows;
    std::string expected;
    std::vector<size_t> notFound;
    std::vector<size_t> moved;
  } cases[] = {
      {"the tail", h + "a\r\nb\r\n", {{"b\r\n", 6}}, h + "a\r\n", {}, {}},
      {"in the middle", h + "a\r\nb\r\nc\r\n", {{"b\r\n", 6}}, h + "a\r\nc\r\n", {}, {}},
      {"a twin row: the one at the offset", h + "b\r\na\r\nb\r\n", {{"b\r\n", 9}}, h + "b\r\na\r\n", {}, {}},
      {"its place empty, a twin before it: the twin stays", h + "b\r\nx\r\nb\r\n", {{"b\r\n", 20}},
       h + "b\r\nx\r\nb\r\n", {}, {0}},
      {"its place holds another row, its bytes stand elsewhere", h + "b\r\na\r\n", {{"b\r\n", 6}},
       h + "b\r\na\r\n", {}, {0}},
      {"an older record without offsets: the first where it stands", h + "a\r\nb\r\nb\r\n", {{"b\r\n", -1}},
       h + "a\r\nb\r\n", {}, {}},
      {"only at a line's start", h + "xb\r\n", {{"b\r\n", 3}}, h + "xb\r\n", {0}, {}},
      {"two rows of the run", h + "a\r\nb\r\nc\r\n", {{"a\r\n", 3}, {"c\r\n", 9}}, h + "b\r\n", {}, {}},
      {"a row no longer there", h + "a\r\n", {{"a\r\n", 3}, {"z\r\n", 6}}, h, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> notFound, moved;
    EXPECT_EQ(SummaryWithoutRows(c.bytes, c.rows, notFound, moved), c.expected);
    EXPECT_EQ(notFound, c.notFound);
    EXPECT_EQ(moved, c.moved);
  }
}

// One report processed twice gives twin rows; the user deletes the older by
// hand. Undoing the second run must not take the row the user kept: the
// report of the first run would be left without a row.
TEST_F(UndoTest, UndoTakesItsOwnRowNotATwinTheUserKept) {
  dlg->OnDropFiles(Put({"357"}, "a"));
  dlg->OnDropFiles(Put({"357"}, "b"));
  ASSERT_TRUE(FileExists(Reports() + "357.pdf"));
  RunRecord second = Newest();
  const std::string summaryPath = Reports() + "_201204_summary.csv";
  const std::string row = second.reports[0].row;
  ASSERT_EQ(ReadFileBytes(summaryPath), kHeadingLine + row + row);
  WriteFileBytes(summaryPath, kHeadingLine + row);

  UndoOutcome outcome = UndoRun(second, Log(), false);
  EXPECT_EQ(ReadFileBytes(summaryPath), kHeadingLine + row);
  EXPECT_TRUE(FileExists(Reports() + "357.pdf"));
  EXPECT_TRUE(FileExists(Reports() + "rb0.pdf"));
  std::vector<std::string> left;
  for (const UndoItem& item : outcome.left) left.push_back(UndoItemText(item, true));
  EXPECT_EQ(left, std::vector<std::string>{"サマリcsvから1行を削除: " + summaryPath +
                                           "（処理の後にサマリcsvが変更され、行が書き込んだ位置にないため、そのまま"
                                           "にしました）"});
}

// Rows that an edit by hand moved are not the run's to take, even where their
// bytes stand once; a row still where the run wrote it goes.
TEST_F(UndoTest, RowsMovedByAnEditStayAndAreNamedAsChanged) {
  const std::string summaryPath = Reports() + "_201204_summary.csv";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& a, const std::string& b)> edit;  // the summary after the edit
    std::function<std::string(const std::string& a, const std::string& b)> after;  // the summary after the undo
    std::vector<std::string> left;
  } cases[] = {
      {"an earlier row deleted: both rows moved up",
       [](const std::string& a, const std::string& b) { return kHeadingLine + a + b; },
       [](const std::string& a, const std::string& b) { return kHeadingLine + a + b; },
       {"2 rows out of the summary: %s (changed since: the rows are no longer where the run wrote them; left as they are)"}},
      {"a row put between the run's two: the first goes, the second stays",
       [](const std::string& a, const std::string& b) { return kHeadingLine + kEarlierRow + a + kEarlierRow + b; },
       [](const std::string&, const std::string& b) { return kHeadingLine + kEarlierRow + kEarlierRow + b; },
       {"1 row out of the summary: %s (changed since: the rows are no longer where the run wrote them; left as they are)"}},
      {"a value of the second row corrected in a spreadsheet: it stays, named with its PDF",
       [](const std::string& a, const std::string& b) { return kHeadingLine + kEarlierRow + a + Corrected(b); },
       [](const std::string&, const std::string& b) { return kHeadingLine + kEarlierRow + Corrected(b); },
       {"1 row out of the summary: %s (the row was changed since; left as it is); the row kept is of %r402.pdf, "
        "which goes back to %rrc1.pdf"}},
  };
  int tag = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(summaryPath, kHeadingLine + kEarlierRow);
    dlg->OnDropFiles(Put({"401", "402"}, std::string(1, static_cast<char>('a' + tag++))));
    RunRecord run = Newest();
    ASSERT_EQ(run.reports.size(), 2u);
    const std::string a = run.reports[0].row, b = run.reports[1].row;
    ASSERT_EQ(ReadFileBytes(summaryPath), kHeadingLine + kEarlierRow + a + b);
    WriteFileBytes(summaryPath, c.edit(a, b));

    UndoOutcome outcome = UndoRun(run, Log(), false);
    EXPECT_EQ(ReadFileBytes(summaryPath), c.after(a, b));
    std::vector<std::string> left, expected;
    for (const UndoItem& item : outcome.left) left.push_back(UndoItemText(item, false));
    for (std::string text : c.left) {
      text.replace(text.find("%s"), 2, summaryPath);
      for (size_t at = text.find("%r"); at != std::string::npos; at = text.find("%r")) text.replace(at, 2, Reports());
      expected.push_back(text);
    }
    EXPECT_EQ(left, expected);
  }
}

TEST(RunRecordTest, AReportTornOffByAKillDoesNotCount) {
  RecordedReport a;
  a.input = "C:\\r\\a.pdf";
  a.pdf = {"C:\\r\\1.pdf", 10, 42};
  a.summary = "C:\\r\\_201204_summary.csv";
  a.row = "1,2,3\r\n";
  a.rowAt = 200;
  a.madeSummary = true;
  RecordedReport b = a;
  b.input = "C:\\r\\b.pdf";
  b.csv = {"C:\\r\\2.csv", 5, 7};
  b.kept = true;
  std::string bytes = "run=" + HexText("watch") + "\ntime=" + HexText("1334000000") + "\n" + RecordedReportLines(a) +
                      RecordedReportLines(b);
  RunRecord record;
  ASSERT_TRUE(ParseRunRecord(bytes, record));
  EXPECT_EQ(record.frontEnd, RunFrontEnd::kWatch);
  EXPECT_EQ(record.time, 1334000000);
  ASSERT_EQ(record.reports.size(), 2u);
  EXPECT_EQ(record.reports[0], a);
  EXPECT_EQ(record.reports[1], b);
  // Cut anywhere inside b's lines: a alone.
  const size_t bStart = bytes.size() - RecordedReportLines(b).size();
  for (size_t cut = bStart; cut < bytes.size(); cut += 7) {
    ASSERT_TRUE(ParseRunRecord(bytes.substr(0, cut), record));
    EXPECT_EQ(record.reports.size(), 1u) << cut;
  }
  EXPECT_FALSE(ParseRunRecord("time=00\n", record));
}

// Runs stay undoable for 30 days, however many there were (a watch keeps a
// record per report): older records go, across month and year ends.
TEST(RunRecordTest, RecordsOfTheLast30DaysAreKept) {
  struct Case {
    const char* name;
    int year, month, day;  // today
    std::vector<std::string> kept;
  } cases[] = {
      {"within a year", 2012, 5, 8, {"20120408-000000-0000aaaa.run", "20120507-235959-0000aaaa.run"}},
      {"across a year's end", 2013, 1, 10, {"20121211-090000-0000aaaa.run"}},
      {"across February of a leap year", 2012, 3, 1, {"20120131-120000-0000aaaa.run", "20120229-080000-0000aaaa.run"}},
  };
  const std::vector<std::string> records = {"20111110-120000-0000aaaa.run", "20121210-235959-0000aaaa.run",
                                            "20121211-090000-0000aaaa.run", "20120130-235959-0000aaaa.run",
                                            "20120131-120000-0000aaaa.run", "20120229-080000-0000aaaa.run",
                                            "20120407-235959-0000aaaa.run", "20120408-000000-0000aaaa.run",
                                            "20120507-235959-0000aaaa.run"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string work = dir.path().string() + TempDir::Sep();
    std::filesystem::create_directories(DiskPath(RunsFolder(work)));
    for (const std::string& name : records) {
      // Only those up to today: a run never starts in the future.
      if (name.substr(0, 8) <= std::to_string(c.year * 10000 + c.month * 100 + c.day))
        WriteFileBytes(RunsFolder(work) + name, "run=" + HexText("process") + "\n");
    }
    PruneRuns(work, c.year, c.month, c.day);
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(DiskPath(RunsFolder(work))))
      kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
  }
}

// From version 2 on a record keeps the reports that were not done too, each
// on one line; a record of version 1 reads as before, with none of them.
TEST(RunRecordTest, FailuresAndSkipsAreKeptBesideTheDoneReports) {
  TempDir work;
  RunRecordWriter writer;
  ASSERT_TRUE(writer.Begin(work.folder(), RunFrontEnd::kDialog));
  RecordedReport done;
  done.input = "C:\\r\\a.pdf";
  done.pdf = {"C:\\r\\1.pdf", 10, 42};
  done.summary = "C:\\r\\_201204_summary.csv";
  done.row = "1,2,3\r\n";
  done.rowAt = 200;
  const RecordedOutcome failed{RecordedKind::kFailed, "C:\\r\\scan.pdf", "no-text",
                               "pdfに文字がありません（スキャンした画像ですか？）", "exit status 3\nmore"};
  const RecordedOutcome skipped{RecordedKind::kSkipped, "C:\\r\\b.pdf", "", "", ""};
  writer.Add(failed);
  writer.Add(done);
  writer.Add(skipped);
  EXPECT_EQ(ListRuns(work.folder()).size(), 1u);
  const std::vector<RunRecord> runs = ListRuns(work.folder(), true);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].version, 2);
  ASSERT_EQ(runs[0].reports.size(), 1u);
  EXPECT_EQ(runs[0].reports[0], done);
  RecordedOutcome flat = failed;
  flat.detail = "exit status 3 more";
  EXPECT_EQ(runs[0].outcomes, (std::vector<RecordedOutcome>{flat, skipped}));
  const std::string bytes = ReadFileBytes(runs[0].path);
  EXPECT_EQ(bytes.substr(0, bytes.find("report=")).rfind("\nversion=" + HexText("2") + "\n"),
            bytes.find("\nversion="));

  // A run whose reports all failed keeps a record, for the month page only.
  RunRecordWriter onlyFailed;
  ASSERT_TRUE(onlyFailed.Begin(work.folder(), RunFrontEnd::kProcess));
  onlyFailed.Add(failed);
  EXPECT_EQ(ListRuns(work.folder()).size(), 1u);
  EXPECT_EQ(ListRuns(work.folder(), true).size(), 2u);

  RunRecord old;
  ASSERT_TRUE(ParseRunRecord("run=" + HexText("watch") + "\ntime=" + HexText("1334000000") + "\n" +
                                 RecordedReportLines(done),
                             old));
  EXPECT_EQ(old.version, 1);
  EXPECT_EQ(old.reports.size(), 1u);
  EXPECT_TRUE(old.outcomes.empty());
}

// A run record edited after its run (or planted): an undo acts only on files
// that lie directly in the report folder the record names and that are still
// the very files (id and bytes) the run left; a record that leads elsewhere,
// or of an older form, is set aside and nothing of it is done. A folder
// elsewhere holds files of the same bytes as the run's, and none of them is
// touched; a pipe in place of a file the run made is named, never waited on.
TEST_F(UndoTest, APlantedRunRecordTouchesNothingOutsideTheRunsOwnFiles) {
  const std::string victim = Reports() + "../victim/";
  struct Case {
    const char* name;
    std::function<void(UndoTest&, RecordedReport&, const std::string& victim)> edit;
    bool setAside;
    UndoLeftReason spectrumLeft;  // kNone: taken back, when the record is not set aside
  } cases[] = {
      {"the PDF's way back leads elsewhere through ..",
       [](UndoTest&, RecordedReport& r, const std::string& v) { r.input = v + "r.pdf"; }, true, {}},
      {"the original spectrum named as the copy, with its bytes",
       [](UndoTest& t, RecordedReport& r, const std::string&) { r.spectrum.path = t.Spectra() + "20120408_01.ats"; },
       true, {}},
      {"a line cut out of a file that is no summary",
       [](UndoTest& t, RecordedReport& r, const std::string&) { r.summary = t.Reports() + "notes.txt"; }, true, {}},
      {"a record of an older form, without folders and ids",
       [](UndoTest&, RecordedReport& r, const std::string&) {
         r.folder.clear();
         r.spectrum.id = FileId{};
       },
       true, {}},
      {"a file of the same bytes beside the copy named as the copy",
       [](UndoTest& t, RecordedReport& r, const std::string&) {
         WriteFileBytes(t.Reports() + "twin.ats", ReadFileBytes(r.spectrum.path));
         r.spectrum.path = t.Reports() + "twin.ats";
       },
       false, UndoLeftReason::kChanged},
      {"a one-line file named like a summary, said to be made by the run",
       [](UndoTest& t, RecordedReport& r, const std::string&) {
         r.summary = t.Reports() + "_201205_summary.csv";
         WriteFileBytes(r.summary, r.row);
         r.rowAt = 0;
         r.madeSummary = true;
       },
       false, UndoLeftReason::kNone},
#ifndef _WIN32  // named pipes in a folder are POSIX things
      {"a pipe in place of the spectrum copy",
       [](UndoTest&, RecordedReport& r, const std::string&) {
         std::filesystem::remove(DiskPath(r.spectrum.path));
         ASSERT_EQ(mkfifo(DiskPath(r.spectrum.path).c_str(), 0600), 0);
       },
       false, UndoLeftReason::kNotAFile},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& folder : {Reports(), victim, RunsFolder(Work())}) {
      std::filesystem::remove_all(DiskPath(folder));
      std::filesystem::create_directories(DiskPath(folder));
    }
    WithPairingAndCsvs();
    WriteFileBytes(Reports() + "notes.txt", "notes\r\n");
    auto paths = Put({"357"}, "a");
    dlg->OnDropFiles(paths);
    ASSERT_EQ(dlg->m_LastDoneCount, 1);
    RunRecord run = Newest();
    ASSERT_EQ(run.reports.size(), 1u);
    // The victim: the same bytes as every file of the run.
    for (const RecordedReport& r = run.reports[0]; const std::string& path : {r.pdf.path, r.spectrum.path, r.csv.path}) {
      WriteFileBytes(victim + std::string(SplitNarrowPath(path).name) + std::string(SplitNarrowPath(path).ext),
                     ReadFileBytes(path));
    }
    WriteFileBytes(victim + "r.pdf", "the victim's own report");
    WriteFileBytes(victim + "notes.txt", "notes\r\n");
    RecordedReport edited = run.reports[0];
    c.edit(*this, edited, victim);
    const std::string original = ReadFileBytes(run.path);
    const std::string head = original.substr(0, original.find("report="));
    WriteFileBytes(run.path, head + RecordedReportLines(edited));
    const auto victimBefore = Snapshot(victim);
    const auto spectraBefore = Snapshot(Spectra());

    for (bool dryRun : {true, false}) {
      RunRecord planted = Newest();
      UndoOutcome outcome = UndoRun(planted, Log(), dryRun);
      EXPECT_EQ(!outcome.setAside.empty(), c.setAside) << outcome.setAsideWhy;
      if (c.setAside) {
        EXPECT_TRUE(outcome.done.empty());
        EXPECT_EQ(FileExists(run.path + ".outside"), !dryRun);
        if (!dryRun) {
          EXPECT_TRUE(ListRuns(Work()).empty());
        }
        continue;
      }
      bool spectrumSeen = false;
      for (const UndoItem& item : outcome.done) {
        if (item.step == UndoStep::kSpectrumRemoved) spectrumSeen = c.spectrumLeft == UndoLeftReason::kNone;
      }
      for (const UndoItem& item : outcome.left) {
        if (item.step == UndoStep::kSpectrumRemoved) spectrumSeen = item.left == c.spectrumLeft;
      }
      if (c.spectrumLeft != UndoLeftReason::kNone) {
        EXPECT_TRUE(spectrumSeen);
      }
      if (dryRun) {
        EXPECT_FALSE(Newest().undoBegun);
      }
    }
    EXPECT_EQ(Snapshot(victim), victimBefore);
    EXPECT_EQ(Snapshot(Spectra()), spectraBefore);
    EXPECT_EQ(ReadFileBytes(Reports() + "notes.txt"), "notes\r\n");
    if (std::string(c.name).find("one-line") != std::string::npos) {
      EXPECT_EQ(ReadFileBytes(Reports() + "_201205_summary.csv"), edited.row);
    }
    if (std::string(c.name).find("same bytes beside") != std::string::npos) {
      EXPECT_TRUE(FileExists(Reports() + "twin.ats"));
    }
  }
}

#ifndef _WIN32  // another program's lock, as the appenders take it on POSIX
// Another program holds the summary's lock: the undo waits as an append
// waits, a bounded time, and leaves the rows and the undo unfinished, so that
// a later undo (or the next start) takes them out.
TEST_F(UndoTest, ASummaryHeldByAnotherProgramIsWaitedForABoundedTime) {
  auto paths = Put({"357"}, "a");
  dlg->OnDropFiles(paths);
  ASSERT_EQ(dlg->m_LastDoneCount, 1);
  RunRecord run = Newest();
  const std::string summary = run.reports[0].summary;
  const std::string before = ReadFileBytes(summary);
  {
    FileLock held;
    ASSERT_EQ(held.Lock(Wide(summary), false), FileLockResult::kLocked);
    UndoOutcome outcome = UndoRun(run, Log(), false, std::chrono::milliseconds(200));
    ASSERT_EQ(outcome.left.size(), 1u);
    EXPECT_EQ(outcome.left[0].left, UndoLeftReason::kBusy);
    EXPECT_EQ(ReadFileBytes(summary), before);
    EXPECT_FALSE(Newest().undone);
  }
  RunRecord again = Newest();
  UndoOutcome outcome = UndoRun(again, Log(), false, std::chrono::milliseconds(200));
  EXPECT_TRUE(outcome.left.empty()) << UndoItemText(outcome.left.front(), false);
  EXPECT_TRUE(Newest().undone);
  EXPECT_FALSE(FileExists(summary));  // made by the run, only its heading left
  EXPECT_TRUE(FileExists(Reports() + "ra0.pdf"));
}
#endif

// The run's kind as undo's list and question name it: in one language, the
// command's own name beside the Japanese words.
TEST(RunFrontEndTextTest, EachKindInTheLanguageAsked) {
  const struct {
    RunFrontEnd frontEnd;
    const char* japanese;
    const char* english;
  } cases[] = {
      {RunFrontEnd::kDialog, "ダイアログ", "dialog"},
      {RunFrontEnd::kOneShot, "1件の起動", "one report"},
      {RunFrontEnd::kProcess, "コマンドライン（process）", "process"},
      {RunFrontEnd::kWatch, "見張り（watch）", "watch"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(RunFrontEndText(c.frontEnd, true), c.japanese);
    EXPECT_STREQ(RunFrontEndText(c.frontEnd, false), c.english);
  }
}

// What a power cut leaves of a run's record: a torn entry (cut short, or
// zeroes where its bytes never reached the disk) does not count, and the
// entries appended after it, each on a line of its own, do.
TEST(RunRecordTornTest, ATornEntryDoesNotCountAndTheEntriesAfterItDo) {
  RecordedReport first;
  first.input = "/r/a.pdf";
  first.folder = "/r/";
  first.pdf = {"/r/357.pdf", 10, 1, {1, 2}};
  first.summary = "/r/_201204_summary.csv";
  first.row = "row a\r\n";
  first.rowAt = 100;
  RecordedReport second = first;
  second.input = "/r/b.pdf";
  second.pdf = {"/r/358.pdf", 10, 2, {1, 3}};
  const std::string head = "run=" + HexText("process") + "\ntime=" + HexText("1333879530") + "\n";
  const std::string a = RecordedReportLines(first);
  const std::string b = RecordedReportLines(second);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> inputs;
  } cases[] = {
      {"whole", head + a + b, {"/r/a.pdf", "/r/b.pdf"}},
      {"the first cut short, the second after it", head + a.substr(0, 41) + "\n" + b, {"/r/b.pdf"}},
      {"the first zeroes from a byte on", head + a.substr(0, 30) + std::string(a.size() - 30, '\0') + "\n" + b,
       {"/r/b.pdf"}},
      {"the first zeroes whole", head + std::string(a.size(), '\0') + "\n" + b, {"/r/b.pdf"}},
      {"the last cut short", head + a + b.substr(0, b.size() - 3), {"/r/a.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRecord record;
    ASSERT_TRUE(ParseRunRecord(c.bytes, record));
    std::vector<std::string> inputs;
    for (const RecordedReport& report : record.reports) inputs.push_back(report.input);
    EXPECT_EQ(inputs, c.inputs);
  }
}
