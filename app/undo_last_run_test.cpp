/*
 * Runs the undo of the last batch through the dialog and judges it by what is left on disk. Each
 * test drops reports made by Put, calls Forget so that only the undo's own boxes are recorded,
 * then calls OnUndoLastRun and checks its return value, the recorded boxes and the folder's bytes.
 * Snapshot compares whole folders by name and content, so a file put back under the wrong name
 * shows up. The tests cover a full undo, a cancelled one, and one that must leave an edited file
 * alone before the next undo reaches the earlier run.
 */
#include "app/undo_last_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "output/result_csv.h"
#include "test/driver_test_fixture.h"

namespace {

std::u16string Wide(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }

// Every file of folder (name -> bytes).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(DiskPath(folder))) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

// The 51 commas after "earlier" make a row of 52 fields, all but the first of them empty.
const std::string kEarlierSummary = ResultCsvHeadingLines() + "earlier" + std::string(51, ',') + "\r\n";

}  // namespace

class UndoLastRunTest : public DriverTest {
 public:
  void SetUp() override {
    DriverTest::SetUp();
    // Each setting gets the same value in the dialog and in the view's control, so the two agree
    // whichever one is read.
    dlg->m_ShowPDF = 0;
    view.controls.showPdf = 0;
    // The one spectrum file in the folder serves every report of a test, so three reports give
    // three .ats copies to take back.
    WriteFileBytes(Spectra() + "20120408_01.ats", AtsFile());
    SetSpectrumFolder(Spectra());
    dlg->m_ATSPairing = view.controls.atsPairing = 1;
    dlg->m_PerReportCSV = view.controls.perReportCsv = 1;
  }

  // Report "PDFs" with the given measurement numbers, named r<tag><i>.pdf.
  std::vector<std::u16string> Put(const std::vector<std::string>& numbers, const std::string& tag) {
    std::vector<std::u16string> paths;
    for (size_t i = 0; i < numbers.size(); ++i) {
      std::string path = Reports() + "r" + tag + std::to_string(i) + ".pdf";
      // The tag and index at the end make every file's bytes differ, even for equal measurement
      // numbers. Put({"357", "357", "358"}, "a") writes ra0.pdf, ra1.pdf and ra2.pdf, and two
      // files swapped by an undo would fail the snapshot comparison.
      WriteFileBytes(path, ReportText({.measureNo = numbers[i]}) + tag + std::to_string(i));
      paths.push_back(Wide(path));
    }
    return paths;
  }

  // The boxes shown from now on.
  void Forget() {
    view.shown.clear();
    view.details.clear();
  }
};

TEST_F(UndoLastRunTest, ABatchTakenBackFromTheMenuLeavesTheFolderAsItWas) {
  EXPECT_FALSE(dlg->CanUndoLastRun());
  // Takes the name 357.pdf beforehand, so the two new reports numbered 357 become 357_1 and 357_2.
  // The undo must bring those back and leave this file as it is.
  WriteFileBytes(Reports() + "357.pdf", "an earlier report of the same number");
  // With a summary already there, the undo may remove just its own three rows; the file and the
  // earlier row have to stay.
  WriteFileBytes(Reports() + "_201204_summary.csv", kEarlierSummary);
  auto paths = Put({"357", "357", "358"}, "a");
  // A text without the report's values: the report fails and is no part of
  // the run.
  WriteFileBytes(Reports() + "broken.pdf", "no report here");
  paths.push_back(Wide(Reports() + "broken.pdf"));
  auto before = Snapshot(Reports());
  dlg->OnDropFiles(paths);
  // Three of the four dropped files count as done. The numbers in the boxes below rest on this, so
  // the test stops here if it fails.
  ASSERT_EQ(dlg->m_LastDoneCount, 3);
  ASSERT_TRUE(FileExists(Reports() + "357_2.csv"));
  EXPECT_TRUE(dlg->CanUndoLastRun());

  Forget();
  EXPECT_EQ(dlg->OnUndoLastRun(), 0);
  // The question comes first and the result second. ASSERT ends the test before shown[1] could be
  // read out of range.
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_EQ(view.shown[0].kind, MessageKind::kQuestion);
  EXPECT_EQ(view.shown[0].text,
            "直前の処理を元に戻します。\n（2012-04-08 09:05:03、ダイアログ、pdfファイル 3 枚）\n\n"
            "・pdfファイル 3 枚の名前を元に戻します。\n"
            "・atsファイルのコピー 3 個を削除します。\n"
            "・測定結果csvファイル 3 個を削除します。\n"
            "・サマリcsvから 3 行を削除します。\n\n"
            "フォルダ:\n" +
                Reports() + "\n\n本当に元に戻すのけ？");
  EXPECT_EQ(view.shown[1].kind, MessageKind::kInformation);
  EXPECT_EQ(view.shown[1].text,
            "直前の処理を元に戻しました。\n\n"
            "・pdfファイル 3 枚の名前を元に戻しました。\n"
            "・atsファイルのコピー 3 個を削除しました。\n"
            "・測定結果csvファイル 3 個を削除しました。\n"
            "・サマリcsvから 3 行を削除しました。");
  const std::string r = Reports();
  // The inner find gives the end of the first line and the outer one the end of the second, so
  // this compares the first two lines: the heading and the summary, which is listed before the
  // files.
  EXPECT_EQ(view.details.substr(0, view.details.find('\n', view.details.find('\n') + 1)),
            "元に戻したもの:\nサマリcsvから3行を削除: " + r + "_201204_summary.csv");
  EXPECT_NE(view.details.find("PDFを元の名前に戻す: " + r + "357_1.pdf -> " + r + "ra0.pdf"), std::string::npos);
  EXPECT_EQ(view.waitCursorDepth, 0);

  auto after = Snapshot(Reports());
  // The converter's text of the failed report is the batch's, not the run's.
  after.erase("broken.txt");
  EXPECT_EQ(after, before);
  // The last log line must be the undo's closing entry, so nothing is logged after it.
  EXPECT_NE(LogLines(Work()).back().find("Undo() Out : "), std::string::npos);

  // Nothing left to take back: the entry says so and changes nothing.
  EXPECT_FALSE(dlg->CanUndoLastRun());
  Forget();
  EXPECT_EQ(dlg->OnUndoLastRun(), -1);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0].kind, MessageKind::kInformation);
  EXPECT_EQ(view.shown[0].text, "元に戻せる処理はありません。");
  after = Snapshot(Reports());
  after.erase("broken.txt");
  EXPECT_EQ(after, before);
}

TEST_F(UndoLastRunTest, CancelledAtTheQuestionNothingChanges) {
  dlg->OnDropFiles(Put({"101"}, "a"));
  const auto processed = Snapshot(Reports());
  const size_t logLines = LogLines(Work()).size();
  Forget();
  // Queues the answer to the coming question. The first test queues none, and its undo goes ahead.
  view.answers = {MessageAnswer::kCancel};
  // A cancelled undo returns 0 just as a completed one does, so the checks below tell them apart:
  // one box instead of two, the same files and no new log line.
  EXPECT_EQ(dlg->OnUndoLastRun(), 0);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(Snapshot(Reports()), processed);
  EXPECT_EQ(LogLines(Work()).size(), logLines);
  EXPECT_TRUE(dlg->CanUndoLastRun());
  // The run must not be marked as begun either, and it is still offered for undoing.
  EXPECT_FALSE(ListRuns(Work()).front().undoBegun);
}

TEST_F(UndoLastRunTest, WhatChangedSinceIsNamedAndAChoiceAgainStepsFurtherBack) {
  dlg->OnDropFiles(Put({"201"}, "a"));
  dlg->OnDropFiles(Put({"202", "203"}, "b"));
  // 202.pdf is what the batch made of rb0.pdf. New bytes under that name make it a file changed
  // since the run, which the undo may not rename.
  WriteFileBytes(Reports() + "202.pdf", "edited after the batch");
  const std::string r = Reports();

  Forget();
  // One item left behind is enough for -1, though everything else of the run is taken back:
  // rb1.pdf, both spectrum copies, both result files and both rows.
  EXPECT_EQ(dlg->OnUndoLastRun(), -1);
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_NE(view.shown[0].text.find("・pdfファイル 1 枚の名前を元に戻します。\n"), std::string::npos);
  EXPECT_NE(view.shown[0].text.find("・処理の後に変更されたものなど 1 件は、そのままにします。\n"), std::string::npos);
  EXPECT_EQ(view.shown[1].kind, MessageKind::kError);
  EXPECT_EQ(view.shown[1].text,
            "元に戻せなかったものがあります。\n\n"
            "・pdfファイル 1 枚の名前を元に戻しました。\n"
            "・atsファイルのコピー 2 個を削除しました。\n"
            "・測定結果csvファイル 2 個を削除しました。\n"
            "・サマリcsvから 2 行を削除しました。\n\n"
            "そのままにしたもの（1 件）:\n"
            "PDFを元の名前に戻す: " +
                r + "202.pdf -> " + r + "rb0.pdf（処理の後に変更されたため、そのままにしました）");
  // rfind with position 0 matches only at the start, so this is a "begins with" test: what was
  // left alone is listed ahead of what was restored.
  EXPECT_EQ(view.details.rfind("そのままにしたもの:\nPDFを元の名前に戻す: " + r + "202.pdf", 0), 0u);
  EXPECT_EQ(ReadFileBytes(r + "202.pdf"), "edited after the batch");
  EXPECT_TRUE(FileExists(r + "rb1.pdf"));

  // The run before it is next; the first run made the summary, which goes
  // with its last row.
  EXPECT_TRUE(dlg->CanUndoLastRun());
  Forget();
  EXPECT_EQ(dlg->OnUndoLastRun(), 0);
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_NE(view.shown[1].text.find("・見出しだけになったサマリcsv 1 個を削除しました。"), std::string::npos);
  EXPECT_TRUE(FileExists(r + "ra0.pdf"));
  // Unlike in the first test, no summary existed before the first run, so none may remain.
  EXPECT_FALSE(FileExists(r + "_201204_summary.csv"));
  EXPECT_FALSE(dlg->CanUndoLastRun());
}
