#include <gtest/gtest.h>

#include <map>
#include <set>

#include "output/month_page.h"
#include "process/run_record.h"
#include "test/driver_test_fixture.h"
#include "test/environment.h"
#ifndef _WIN32  // the page is read back with gumbo, which the Windows build lacks
#include "test/html_page.h"
#endif

namespace {

const char kConfirm[] = "本当に実行するのけ？";
const char kManyPdfs[] =
    "5枚以上のpdfファイルが指定されましたが、『ファイル名変更後に pdf ファイルを表示する。』 がONになっています。\n"
    "大量のpdfファイルを開くとPCの動作が不安定になる可能性があります。\n\n一時的に 『ファイル名変更後に pdf "
    "ファイルを表示する。』 をOFFにしますか？\n（OFFにすることを強く推奨します！）";

std::u16string Wide(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }

}  // namespace

class DropTest : public DriverTest {
 public:
  // n report PDFs with measurement numbers 101, 102, ... in the reports
  // folder; a later call goes on with the next numbers, so that each drop is
  // of measurements not counted yet.
  std::vector<std::u16string> Reports(int n) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < n; ++i) {
      std::string path = DriverTest::Reports() + "r" + std::to_string(i) + ".pdf";
      WriteFileBytes(path, ReportText({.measureNo = std::to_string(m_nextNumber++)}));
      paths.push_back(Wide(path));
    }
    return paths;
  }

 private:
  int m_nextNumber = 101;
};

TEST_F(DropTest, CancelAtTheConfirmationProcessesNothing) {
  auto paths = Reports(2);
  view.answers = {MessageAnswer::kCancel};
  dlg->OnDropFiles(paths);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0].text, kConfirm);
  EXPECT_EQ(view.shown[0].kind, MessageKind::kQuestion);
  EXPECT_EQ(LogLines(Work()), (std::vector<std::string>{"OnDropFiles() In.,0", "OnDropFiles() Out.,0"}));
  EXPECT_TRUE(dlg->m_LastDropCancelled);
  EXPECT_TRUE(FileExists(DriverTest::Reports() + "r0.pdf"));
}

TEST_F(DropTest, OnlyPathsEndingInPdfAreTaken) {
  std::string r = DriverTest::Reports();
  for (const char* name : {"a.pdf", "b.PDF", "cpdf", "d.pdf.txt", "e.ats"})
    WriteFileBytes(r + name, ReportText({.measureNo = std::string("N-") + name[0]}));
  dlg->m_ShowPDF = 0;
  view.controls.showPdf = 0;
  dlg->OnDropFiles({Wide(r + "a.pdf"), Wide(r + "b.PDF"), Wide(r + "cpdf"), Wide(r + "d.pdf.txt"), Wide(r + "e.ats")});
  EXPECT_EQ(dlg->m_LastFoundCount, 3);
  EXPECT_EQ(dlg->m_LastDoneCount, 3);
  for (const char* name : {"N-a.pdf", "N-b.pdf", "N-c.pdf", "d.pdf.txt", "e.ats"}) EXPECT_TRUE(FileExists(r + name)) << name;
  EXPECT_EQ(view.shown.back().text, "3 枚のpdfファイルを処理しました。");
  EXPECT_EQ(view.shown.back().kind, MessageKind::kInformation);
  EXPECT_EQ(view.waitCursorDepth, 0);
  EXPECT_EQ(LogLines(Work()).end()[-2], "  FindFile : 3, ProcFile : 3,0");
}

TEST_F(DropTest, NothingToProcessStillAsksLogsZeroesAndSaysSo) {
  WriteFileBytes(DriverTest::Reports() + "x.txt", "");
  dlg->OnDropFiles({Wide(DriverTest::Reports() + "x.txt")});
  ASSERT_EQ(view.shown.size(), 2u);  // the confirmation, and never silence
  EXPECT_EQ(view.shown[1].kind, MessageKind::kInformation);
  EXPECT_EQ(view.shown[1].text,
            "ドロップされたものの中にpdfファイルがありません。\n（フォルダはその中のpdfファイルだけを処理します。"
            "サブフォルダの中は見ません。）");
  EXPECT_EQ(LogLines(Work()), (std::vector<std::string>{"OnDropFiles() In.,0", "  FindFile : 0, ProcFile : 0,0",
                                                        "OnDropFiles() Out.,0"}));
}

// A folder stands for the files directly in it, as `nelvarin-cli process
// FOLDER` takes it: in name order, subfolders not entered.
TEST_F(DropTest, ADroppedFolderIsTakenForThePdfsDirectlyInIt) {
  const std::string r = DriverTest::Reports();
  std::filesystem::create_directories(r + "batch/deeper");
  for (const char* name : {"b.pdf", "a.pdf", "notes.txt", "deeper/c.pdf"})
    WriteFileBytes(r + "batch/" + name, ReportText({.measureNo = std::string("N-") + name[0]}));
  WriteFileBytes(r + "single.pdf", ReportText({.measureNo = "N-s"}));
  dlg->m_ShowPDF = 0;
  view.controls.showPdf = 0;
  dlg->OnDropFiles({Wide(r + "batch"), Wide(r + "single.pdf")});
  EXPECT_EQ(dlg->m_LastFoundCount, 3);
  EXPECT_EQ(dlg->m_LastDoneCount, 3);
  for (const char* name : {"batch/N-a.pdf", "batch/N-b.pdf", "batch/notes.txt", "batch/deeper/c.pdf", "N-s.pdf"})
    EXPECT_TRUE(FileExists(r + name)) << name;
  std::vector<std::string> processed;
  for (const std::string& line : LogLines(Work())) {
    if (line.rfind("DoProcess() In : ", 0) == 0) processed.push_back(line);
  }
  const std::string batch = r + "batch" + TempDir::Sep();
  EXPECT_EQ(processed, (std::vector<std::string>{"DoProcess() In : " + batch + "a.pdf,0",
                                                 "DoProcess() In : " + batch + "b.pdf,0",
                                                 "DoProcess() In : " + r + "single.pdf,0"}));
  EXPECT_EQ(view.shown.back().text, "3 枚のpdfファイルを処理しました。");
}

// The limit is the batch's parameter: the reports past it are not touched.
TEST_F(DropTest, ABatchTakesNoMoreThanItsLimit) {
  const std::vector<std::u16string> paths = Reports(5);
  ProcessSettings settings;
  settings.showPdf = false;
  BatchResult batch = ProcessBatch(settings, prog->context(), view, paths, 3);
  EXPECT_EQ(batch.found, 3);
  EXPECT_EQ(batch.done, 3);
  EXPECT_EQ(view.Texts(MessageKind::kInformation),
            (std::vector<std::string>{"一度に3枚までしか処理できません。", "3 枚のpdfファイルを処理しました。"}));
  for (const char* name : {"101.pdf", "102.pdf", "103.pdf", "r3.pdf", "r4.pdf"})
    EXPECT_TRUE(FileExists(DriverTest::Reports() + name)) << name;
  EXPECT_FALSE(FileExists(DriverTest::Reports() + "r0.pdf"));
}

// The dialog's drop takes the batch's default of 512. What the limit does is
// ABatchTakesNoMoreThanItsLimit's; here a cancel during the first report
// keeps the other 511 from being worked through.
TEST_F(DropTest, ADropTakesAtMost512Paths) {
  static_assert(MAX_DROP_FILES == 512);
  UseConverter("");
  for (int total : {512, 600}) {
    SCOPED_TRACE(total);
    view.shown.clear();
    view.progress.clear();
    view.cancelDuring = 0;
    std::vector<std::u16string> paths;
    for (int i = 0; i < total; ++i) paths.push_back(Wide(DriverTest::Reports() + "n" + std::to_string(i) + ".pdf"));
    dlg->m_ShowPDF = 0;
    view.controls.showPdf = 0;
    dlg->OnDropFiles(paths);
    EXPECT_EQ(dlg->m_LastFoundCount, 512);
    ASSERT_EQ(view.shown.size(), 3u);
    EXPECT_EQ(view.shown[1].text, "一度に512枚までしか処理できません。");
    EXPECT_EQ(view.shown[1].kind, MessageKind::kInformation);
    EXPECT_EQ(view.shown[2].text,
              "処理を中止しました。\n\n512 枚のpdfファイル中、0 枚を処理しました。\n\n処理エラーが 1 枚ありました。"
              "\n\n残りの 511 枚は処理していません。");
  }
}

TEST_F(DropTest, ManyPdfsQuestionSwitchesShowingOffForOneBatch) {
  view.controls.showPdf = 1;
  view.answers = {MessageAnswer::kOk, MessageAnswer::kOk};
  dlg->OnDropFiles(Reports(5));
  EXPECT_EQ(view.Texts(MessageKind::kQuestion), (std::vector<std::string>{kConfirm, kManyPdfs}));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(dlg->m_ShowPDF, 0);
  EXPECT_EQ(view.controls.showPdf, 1);  // the tick stays
  EXPECT_EQ(dlg->m_ParamRec.showPdf, 1);

  // The next drop reads the tick again and asks again; Cancel keeps showing on.
  view.shown.clear();
  view.answers = {MessageAnswer::kOk, MessageAnswer::kCancel};
  dlg->OnDropFiles(Reports(5));
  EXPECT_EQ(view.Texts(MessageKind::kQuestion).size(), 2u);
  EXPECT_EQ(opened.size(), 5u);

  // Four PDFs: no question, each opened after its own processing.
  opened.clear();
  view.shown.clear();
  dlg->OnDropFiles(Reports(4));
  EXPECT_EQ(view.Texts(MessageKind::kQuestion), std::vector<std::string>{kConfirm});
  EXPECT_EQ(opened.size(), 4u);
}

TEST_F(DropTest, FailuresAreCountedAndTheBatchGoesOn) {
  auto paths = Reports(5);
  std::string r = DriverTest::Reports();
  paths.insert(paths.begin() + 1, Wide(r + "missing.pdf"));
  paths.push_back(Wide(r + "also-missing.pdf"));
  view.controls.showPdf = 0;
  dlg->OnDropFiles(paths);
  EXPECT_EQ(view.shown.back().kind, MessageKind::kError);
  EXPECT_EQ(view.shown.back().text,
            "正常に処理できなたっかpdfファイルがあります。\n\n7 枚のpdfファイル中、5 枚を処理しました。\n\n"
            "処理エラーが 2 枚ありました。");
  EXPECT_EQ(LogLines(Work()).end()[-2], "  FindFile : 7, ProcFile : 5,0");
  // The outcome box's details name each failed report and its step.
  EXPECT_EQ(view.details, r + "missing.pdf: pdfに文字がありません（スキャンした画像ですか？）\n" + r +
                              "also-missing.pdf: pdfに文字がありません（スキャンした画像ですか？）");
  // A batch shows no box per report.
  EXPECT_EQ(view.Texts(MessageKind::kError).size(), 1u);
  for (int i = 101; i <= 105; ++i) EXPECT_TRUE(FileExists(r + std::to_string(i) + ".pdf"));
  EXPECT_EQ(view.progress.front(), (std::pair<int, int>{0, 7}));
  EXPECT_EQ(view.progress.back(), (std::pair<int, int>{7, 7}));
}

#ifndef _WIN32  // the page is read back with gumbo
// Each run keeps its reports' outcomes; the month page lists every run's
// failures that are still failures, not only the last run's, in the words
// the batch's details used, and names no file that never was.
TEST_F(DropTest, TheMonthPageKeepsTheFailuresOfEveryRun) {
  const std::string r = DriverTest::Reports();
  auto first = Reports(1);
  WriteFileBytes(r + "scan.pdf", "");
  first.push_back(Wide(r + "scan.pdf"));
  view.controls.showPdf = 0;
  dlg->OnDropFiles(first);
  ASSERT_EQ(dlg->m_LastDoneCount, 1);
  WriteFileBytes(r + "second.pdf", ReportText({.measureNo = "201"}));
  dlg->OnDropFiles({Wide(r + "second.pdf")});
  ASSERT_EQ(dlg->m_LastDoneCount, 1);

  MonthPageSettings settings;
  settings.folder = r;
  settings.month = 201204;
  settings.failures = RecordedFailures(Work());
  MonthPage built;
  ASSERT_EQ(BuildMonthPage(settings, built), 0);
  HtmlPage page(built.html);
  const GumboNode* failed = page.ById("failed");
  ASSERT_NE(failed, nullptr) << built.html;
  const auto items = HtmlPage::ByTag(failed, GUMBO_TAG_LI);
  ASSERT_EQ(items.size(), 1u);
  const std::string item = HtmlPage::Text(items[0]);
  EXPECT_EQ(item.rfind("scan.pdf pdfに文字がありません（スキャンした画像ですか？）", 0), 0u) << item;
  EXPECT_EQ(item.find(".txt"), std::string::npos) << item;

  // Done at last, it is no longer one to look at.
  WriteFileBytes(r + "scan.pdf", ReportText({.measureNo = "301"}));
  dlg->OnDropFiles({Wide(r + "scan.pdf")});
  ASSERT_EQ(dlg->m_LastDoneCount, 1);
  settings.failures = RecordedFailures(Work());
  ASSERT_EQ(BuildMonthPage(settings, built), 0);
  EXPECT_EQ(HtmlPage(built.html).ById("failed"), nullptr);
}
#endif

// The file system's links: one file under two names (a hard link) or a
// symbolic link beside its target, dropped together, is one report.
TEST_F(DropTest, OneFileUnderSeveralNamesIsOneReport) {
  const std::string r = DriverTest::Reports();
  WriteFileBytes(r + "a.pdf", ReportText({.measureNo = "357"}));
  std::filesystem::create_hard_link(r + "a.pdf", r + "b.pdf");
  std::vector<std::u16string> paths{Wide(r + "b.pdf"), Wide(r + "a.pdf")};
  std::string details = r + "a.pdf: ほかに指定したファイルと同じファイルです";
#ifndef _WIN32  // a symbolic link needs a right of its own on Windows
  std::filesystem::create_symlink(r + "a.pdf", r + "c.pdf");
  paths.push_back(Wide(r + "c.pdf"));
  details += "\n" + r + "c.pdf: ほかに指定したファイルと同じファイルです";
#endif
  view.controls.showPdf = 0;
  dlg->OnDropFiles(paths);
  EXPECT_EQ(dlg->m_LastFoundCount, static_cast<int>(paths.size()));
  EXPECT_EQ(dlg->m_LastDoneCount, 1);
  EXPECT_EQ(view.details, details);
  EXPECT_TRUE(FileExists(r + "357.pdf"));
  EXPECT_FALSE(FileExists(r + "357_1.pdf"));
  const std::string summary = ReadFileBytes(r + "_201204_summary.csv");
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 3);  // heading, units, one row
}

#ifndef _WIN32
// A symbolic link is read as its target, wherever the converter works: a
// relative one too, which had led nowhere from the converter's folder ("not
// a PDF, or a damaged PDF").
TEST_F(DropTest, ARelativeSymbolicLinkIsReadAsItsTarget) {
  const std::string r = DriverTest::Reports();
  std::filesystem::create_directory(r + "elsewhere");
  WriteFileBytes(r + "elsewhere/target.pdf", ReportText({.measureNo = "357"}));
  std::filesystem::create_directory(r + "links");
  std::filesystem::create_symlink("../elsewhere/target.pdf", r + "links/r.pdf");
  view.controls.showPdf = 0;
  dlg->OnDropFiles({Wide(r + "links/r.pdf")});
  EXPECT_EQ(dlg->m_LastDoneCount, 1) << view.details;
  EXPECT_TRUE(FileExists(r + "links/357.pdf"));
  EXPECT_EQ(ReadFileBytes(r + "links/357.pdf"), ReadFileBytes(r + "elsewhere/target.pdf"));
}
#endif

// The state folder stands in for the work folder's journal; where neither
// can hold one, nothing is processed.
#ifndef _WIN32
TEST_F(DropTest, NoPlaceForTheJournalProcessesNothing) {
  const std::string r = DriverTest::Reports();
  auto paths = Reports(2);
  std::filesystem::remove_all(Work() + "journal");
  WriteFileBytes(Work() + "journal", "a file where the journal's folder goes");
  WriteFileBytes(r + "state-home", "a file where the state folder goes");
  ScopedEnvironment state("XDG_STATE_HOME", r + "state-home");
  view.controls.showPdf = 0;
  dlg->OnDropFiles(paths);
  EXPECT_EQ(dlg->m_LastDoneCount, 0);
  EXPECT_EQ(view.shown.back().kind, MessageKind::kError);
  EXPECT_EQ(view.shown.back().text,
            "処理の記録を作業フォルダにもユーザーの状態フォルダにも書けないため、何も処理しませんでした。");
  EXPECT_TRUE(FileExists(r + "r0.pdf"));
  EXPECT_TRUE(FileExists(r + "r1.pdf"));
  EXPECT_FALSE(FileExists(r + "_201204_summary.csv"));
}
#endif

TEST_F(DropTest, APathWithoutACodePage932FormFailsWithALogLine) {
  std::string r = DriverTest::Reports();
  view.controls.showPdf = 0;
  dlg->OnDropFiles({Wide(r + "caf\xC3\xA9.pdf"), Wide(r + std::string(600, 'x') + ".pdf")});
  EXPECT_EQ(dlg->m_LastFoundCount, 2);
  EXPECT_EQ(dlg->m_LastDoneCount, 0);
  auto log = LogLines(Work());
  EXPECT_EQ(log[1], "## ERR : OnDropFiles() / WideToSjis() : " + r + "caf?.pdf,-1");
}

// 〜 (wave dash) and ～ (full-width tilde) share their code page 932 bytes: a
// report named with the one is refused, never taken for its twin.
TEST_F(DropTest, ANameWhoseBytesBelongToAnotherCharacterIsRefused) {
  std::string r = DriverTest::Reports();
  WriteFileBytes(r + "a〜b.pdf", ReportText({.measureNo = "101"}));
  WriteFileBytes(r + "a～b.pdf", ReportText({.measureNo = "102"}));
  view.controls.showPdf = 0;
  dlg->OnDropFiles({Wide(r + "a〜b.pdf")});
  EXPECT_EQ(dlg->m_LastDoneCount, 0);
  EXPECT_EQ(LogLines(Work())[1], "## ERR : OnDropFiles() / WideToSjis() : " + r + "a?b.pdf,-1");
  EXPECT_TRUE(FileExists(r + "a〜b.pdf"));
  EXPECT_TRUE(FileExists(r + "a～b.pdf"));
  EXPECT_FALSE(FileExists(r + "102.pdf"));
}

// Cancel while report 20 of 50 is under way: that report finishes all its
// steps, the 29 after it are not touched, and the outcome and the log say so.
TEST_F(DropTest, ACancelledBatchLeavesEveryReportDoneOrUntouched) {
  const int total = 50, cancelDuring = 20;
  auto paths = Reports(total);
  std::vector<std::string> content;
  for (int i = 0; i < total; ++i) content.push_back(ReadFileBytes(DriverTest::Reports() + "r" + std::to_string(i) + ".pdf"));
  view.controls.showPdf = 0;
  view.cancelDuring = cancelDuring;
  dlg->OnDropFiles(paths);

  const std::string r = DriverTest::Reports();
  const std::string summary = ReadFileBytes(r + "_201204_summary.csv");
  for (int i = 0; i < total; ++i) {
    SCOPED_TRACE(i);
    const std::string input = r + "r" + std::to_string(i) + ".pdf";
    const std::string renamed = r + std::to_string(101 + i) + ".pdf";
    EXPECT_FALSE(FileExists(r + "r" + std::to_string(i) + ".txt"));
    if (i <= cancelDuring) {
      EXPECT_FALSE(FileExists(input));
      EXPECT_EQ(ReadFileBytes(renamed), content[i]);
      EXPECT_NE(summary.find("," + std::to_string(101 + i) + ","), std::string::npos);
    } else {
      EXPECT_EQ(ReadFileBytes(input), content[i]);
      EXPECT_FALSE(FileExists(renamed));
      EXPECT_EQ(summary.find("," + std::to_string(101 + i) + ","), std::string::npos);
    }
  }
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(r)) ++files;
  EXPECT_EQ(files, total + 1u);  // every report once, and the summary

  EXPECT_EQ(dlg->m_LastFoundCount, total);
  EXPECT_EQ(dlg->m_LastDoneCount, cancelDuring + 1);
  EXPECT_EQ(view.shown.back().kind, MessageKind::kInformation);
  EXPECT_EQ(view.shown.back().text,
            "処理を中止しました。\n\n50 枚のpdfファイル中、21 枚を処理しました。\n\n残りの 29 枚は処理していません。");
  auto log = LogLines(Work());
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"  Cancelled : 29 not started,0", "  FindFile : 50, ProcFile : 21,0",
                                      "OnDropFiles() Out.,0"}));
  EXPECT_EQ(view.progress.back(), (std::pair<int, int>{total, total}));
  EXPECT_EQ(view.waitCursorDepth, 0);
}

TEST_F(DropTest, ACancelAfterAFailureCountsTheErrorToo) {
  auto paths = Reports(3);
  paths.insert(paths.begin(), Wide(DriverTest::Reports() + "missing.pdf"));
  view.controls.showPdf = 0;
  view.cancelDuring = 1;
  BatchResult batch = ProcessBatch(dlg->CurrentSettings(), dlg->CurrentContext(), view, paths);
  EXPECT_TRUE(batch.cancelled);
  EXPECT_EQ(batch.done, 1);
  ASSERT_EQ(batch.failures.size(), 1u);
  EXPECT_EQ(batch.failures[0].reason, FailureReason::kNoText);
  EXPECT_EQ(batch.notStarted, (std::vector<std::u16string>{paths[2], paths[3]}));
  EXPECT_EQ(view.shown.back().kind, MessageKind::kError);
  EXPECT_EQ(view.shown.back().text,
            "処理を中止しました。\n\n4 枚のpdfファイル中、1 枚を処理しました。\n\n処理エラーが 1 枚ありました。"
            "\n\n残りの 2 枚は処理していません。");
}

namespace {

// What a batch leaves that must not depend on how far ahead it converts:
// every file of the reports folder with its bytes, the outcome, the boxes
// and the log (times cut off, the folder written as {R}).
struct BatchTrace {
  std::map<std::string, std::string> files;
  int found = 0, done = 0;
  std::vector<std::pair<std::string, FailureReason>> failures;
  std::vector<std::string> boxes;
  std::string details;
  std::vector<std::string> log;
  bool operator==(const BatchTrace& o) const {
    return files == o.files && found == o.found && done == o.done && failures == o.failures && boxes == o.boxes &&
           details == o.details && log == o.log;
  }
};

std::string WithoutFolder(std::string text, const std::string& folder) {
  for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "{R}");
  return text;
}

}  // namespace

// Colliding numbers, pairing, and every way a reading fails (no text, a
// converter past its limit, one that dies half way, no spectrum file), read
// four ahead or one at a time: the same names, rows, log lines and outcome.
TEST_F(DropTest, ConvertingAheadChangesNothingButWhenTheConvertersRun) {
  UseConverter("marked");
  WriteFileBytes(Spectra() + "20120408_01.ats", AtsFile());
  const std::vector<std::pair<std::string, std::string>> reports = {
      {"a.pdf", ReportText()},
      {"b.pdf", ReportText()},
      {"c.pdf", "#notext\r\n" + ReportText()},
      {"d.pdf", "#sleep\r\n" + ReportText()},
      {"e.pdf", ReportText({.dateLine = "2012年04月08日 11時00分00秒", .spectrumName = "missing.ats"})},
      {"f.pdf", ReportText()},
      {"g.pdf", "#half\r\n" + ReportText()},
      {"h.pdf", ReportText({.measureNo = "358"})},
      {"i.pdf", ReportText({.measureNo = "359", .duration = "60 0"})},
  };
  auto run = [&](int jobs) {
    const std::string folder = data.folder() + "jobs" + std::to_string(jobs) + TempDir::Sep();
    std::filesystem::create_directory(folder);
    std::vector<std::u16string> paths;
    for (const auto& [name, bytes] : reports) {
      WriteFileBytes(folder + name, bytes);
      paths.push_back(Wide(folder + name));
    }
    std::filesystem::remove(Work() + "log.txt");
    ProcessSettings settings = dlg->CurrentSettings();
    settings.atsPairing = true;
    settings.atsFolder.Assign(Spectra());
    settings.showPdf = false;
    // One measurement three times over (a, b, f), and the same PDFs in each
    // run's folder: processed again on purpose, so that their names collide.
    settings.counted = CountedChoice::kAgain;
    // Past it only the sleeping report's converter; under Wine a start alone
    // takes a good part of a quarter second.
#ifdef _WIN32
    ProcessContext context = prog->context(std::chrono::milliseconds(500));
#else
    ProcessContext context = prog->context(std::chrono::milliseconds(250));
#endif
    context.jobs = jobs;
    ScriptedView batchView;
    BatchResult batch = ProcessBatch(settings, context, batchView, paths);
    BatchTrace trace;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      trace.files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    trace.found = batch.found;
    trace.done = batch.done;
    for (const FailedReport& f : batch.failures)
      trace.failures.emplace_back(WithoutFolder(Utf16ToUtf8(f.path).value(), folder), f.reason);
    for (const auto& shown : batchView.shown) trace.boxes.push_back(shown.text);
    trace.details = WithoutFolder(batchView.details, folder);
    for (const std::string& line : LogLines(Work())) trace.log.push_back(WithoutFolder(line, folder));
    return trace;
  };
  const BatchTrace one = run(1);
  const BatchTrace four = run(4);
  EXPECT_EQ(four.files, one.files);
  EXPECT_EQ(four.failures, one.failures);
  EXPECT_EQ(four.boxes, one.boxes);
  EXPECT_EQ(four.details, one.details);
  EXPECT_EQ(four.log, one.log);
  EXPECT_TRUE(four == one);

  // And what that is: the batch as it should go.
  EXPECT_EQ(one.done, 4);
  EXPECT_EQ(one.failures, (std::vector<std::pair<std::string, FailureReason>>{
                              {"{R}c.pdf", FailureReason::kNoText},
                              {"{R}d.pdf", FailureReason::kConverterTimedOut},
                              {"{R}e.pdf", FailureReason::kNoSpectrumFile},
                              {"{R}g.pdf", FailureReason::kConverterFailed},
                              {"{R}i.pdf", FailureReason::kValueUnreadable}}));
  // The details name the value that was not read, and what the text shows.
  EXPECT_NE(one.details.find("{R}i.pdf: 測定時間 の値「60 0 秒」を読めません"), std::string::npos) << one.details;
  std::set<std::string> names;
  for (const auto& [name, bytes] : one.files) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"357.pdf", "357.ats", "357_1.pdf", "357_1.ats", "357_2.pdf", "357_2.ats",
                                          "358.pdf", "358.ats", "_201204_summary.csv", "c.pdf", "d.pdf", "e.pdf",
                                          "g.pdf", "i.pdf"}));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Work() + "texts")) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

// A cancel while converters run ahead: the reports not placed are untouched
// and listed as not started, and no converter's text or stand-in is left.
TEST_F(DropTest, ACancelWhileConvertingAheadLeavesNoTextBehind) {
  UseConverter("slowcopy");
  auto paths = Reports(8);
  std::vector<std::string> content;
  for (int i = 0; i < 8; ++i) content.push_back(ReadFileBytes(DriverTest::Reports() + "r" + std::to_string(i) + ".pdf"));
  view.cancelDuring = 1;
  ProcessSettings settings = dlg->CurrentSettings();
  settings.showPdf = false;
  ProcessContext context = dlg->CurrentContext();
  context.jobs = 4;
  BatchResult batch = ProcessBatch(settings, context, view, paths);
  EXPECT_TRUE(batch.cancelled);
  EXPECT_EQ(batch.done, 2);
  EXPECT_EQ(batch.notStarted, std::vector<std::u16string>(paths.begin() + 2, paths.end()));
  const std::string r = DriverTest::Reports();
  for (int i = 2; i < 8; ++i) EXPECT_EQ(ReadFileBytes(r + "r" + std::to_string(i) + ".pdf"), content[i]) << i;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(r)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"101.pdf", "102.pdf", "_201204_summary.csv", "r2.pdf", "r3.pdf", "r4.pdf",
                                          "r5.pdf", "r6.pdf", "r7.pdf"}));
  // The run's folder for the converter is gone with everything in it.
  EXPECT_TRUE(std::filesystem::is_empty(Work() + "texts"));
}
