/*
 * Checks how an already counted measurement is recognised, at two levels. The plain tests feed
 * built rows and hand-made CountedAt values to the free functions and compare keys, line numbers
 * and wording. The CountedDropTest cases drop files on the dialog of the DriverTest fixture, with
 * scripted answers, and then look at the folder, the summary and the messages. State on disk
 * carries over from one drop to the next within a test, so the order of the drops matters there.
 */
#include "process/already_counted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/result_csv.h"
#include "process/failure_text.h"
#include "test/driver_test_fixture.h"

namespace {

MeasureInfo Measurement(const char* number, int32_t date, int32_t time, const char* duration,
                        const char* sample = "soil") {
  MeasureInfo info;
  info.measureNo.Assign(number);
  info.date = date;
  info.time = time;
  info.durationSec.Assign(duration);
  info.sampleInfo.Assign(sample);
  return info;
}

// Built by the program's own row writer, so the keys are tested against the columns and quoting a
// real summary has.
std::string Row(const MeasureInfo& info) { return BuildResultRow(info, "-"); }

// Sorted because directory_iterator gives no fixed order, and the tests compare whole lists.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A summary's rows are known by the four values that tell one measurement
// from another, each at the line a person sees it on.
TEST(AlreadyCountedTest, ASummarysRowsAreKnownByTheirMeasurementAndLine) {
  const MeasureInfo first = Measurement("251101-01", 20251101, 93005, "600");
  const MeasureInfo second = Measurement("251101-02", 20251101, 101500, "1800");
  // A measurement number holding a comma is quoted in the row.
  const MeasureInfo quoted = Measurement("A,1", 20251102, 80000, "600");
  const std::string summary = ResultCsvHeadingLines() + Row(first) + Row(second) + Row(quoted);
  const SummaryRows rows = ReadSummaryRows(summary);
  // Gives 0 for a measurement that is not there; real lines count from 1, so the two cannot be
  // confused.
  auto lineOf = [&rows](const MeasureInfo& info) {
    auto it = rows.lines.find(MeasurementKey(Row(info)));
    return it == rows.lines.end() ? 0 : it->second;
  };
  EXPECT_EQ(lineOf(first), 3);
  EXPECT_EQ(lineOf(second), 4);
  EXPECT_EQ(lineOf(quoted), 5);
  EXPECT_EQ(rows.nextLine, 6);
  struct Case {
    const char* name;
    MeasureInfo info;
    int line;
  } cases[] = {
      {"another sample's name, the same measurement", Measurement("251101-01", 20251101, 93005, "600", "rice"), 3},
      {"another duration", Measurement("251101-01", 20251101, 93005, "1800"), 0},
      {"another time", Measurement("251101-01", 20251101, 93006, "600"), 0},
      {"another day", Measurement("251101-01", 20251102, 93005, "600"), 0},
      {"another number", Measurement("251101-03", 20251101, 93005, "600"), 0},
      {"the number's part before the comma", Measurement("A", 20251102, 80000, "600"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lineOf(c.info), c.line) << c.name;
  // The separator and a line cut short are no measurement.
  EXPECT_EQ(MeasurementKey("--------\r\n"), "");
  // Cut after 40 characters the row has too few columns, so it gets no key, though its number
  // stands at the front.
  EXPECT_EQ(MeasurementKey(Row(first).substr(0, 40)), "");
}

// An empty summary and one holding just its two heading lines both give 3: the first by the
// special case for no lines at all, the second as 2 + 1.
TEST(AlreadyCountedTest, TheNextRowsLine) {
  const std::string row = Row(Measurement("1", 20251101, 1, "600"));
  EXPECT_EQ(ReadSummaryRows("").nextLine, 3);  // the heading comes with the first row
  EXPECT_EQ(ReadSummaryRows(ResultCsvHeadingLines()).nextLine, 3);
  // A last row without its line end gets it with the next row's write.
  EXPECT_EQ(ReadSummaryRows(ResultCsvHeadingLines() + row.substr(0, row.size() - 2)).nextLine, 4);
  EXPECT_EQ(ReadSummaryRows(ResultCsvHeadingLines() + row).lines.begin()->second, 3);
}

// The fields filled in choose the wording: an empty summary means a twin in the same drop, named
// by its full path, while samePdf beside a summary adds the earlier PDF by file name only.
TEST(AlreadyCountedTest, WhereItCountsInWords) {
  const CountedAt byRow{"/d/_202511_summary.csv", 7, ""};
  const CountedAt byBytes{"/d/_202511_summary.csv", 7, "/d/251101-01.pdf"};
  const CountedAt twin{"", 0, "/d/rep_010.pdf"};
  EXPECT_EQ(CountedText(byRow, FailureLanguage::kEnglish), "already counted in /d/_202511_summary.csv line 7");
  EXPECT_EQ(CountedText(byRow, FailureLanguage::kJapanese), "/d/_202511_summary.csv の 7 行目で処理済み");
  EXPECT_EQ(CountedText(byBytes, FailureLanguage::kEnglish),
            "already counted in /d/_202511_summary.csv line 7 (the same PDF as 251101-01.pdf)");
  EXPECT_EQ(CountedText(twin, FailureLanguage::kJapanese), "同じドロップの /d/rep_010.pdf と同じpdf");
}

// Through the dialog's logic: a drop asks once, with the list, and a report
// counted before is left where it lies unless the answer is to process it
// again.
class CountedDropTest : public DriverTest {
 public:
  void SetUp() override {
    DriverTest::SetUp();
    view.controls.showPdf = 0;
  }
  void Drop(const std::vector<std::string>& names, MessageAnswer again) {
    view.shown.clear();
    // Answers are used in the order of the questions: OK to the drop's confirmation, then the
    // test's answer to the question about counted reports. When nothing was counted, the second
    // one is not asked for.
    view.answers = {MessageAnswer::kOk, again};
    std::vector<std::u16string> paths;
    for (const std::string& name : names) paths.push_back(Utf8ToUtf16(Reports() + name).value());
    dlg->OnDropFiles(paths);
  }
  // Line ends less the two of the heading and separator: three line ends mean one row.
  int Rows() const {
    const std::string summary = ReadFileBytes(Reports() + "_201204_summary.csv");
    return static_cast<int>(std::count(summary.begin(), summary.end(), '\n')) - 2;
  }
  // The counted question is the second of exactly two. Otherwise the number of questions comes
  // back as text, so a failed comparison shows how many were asked.
  std::string Question() const {
    const auto questions = view.Texts(MessageKind::kQuestion);
    return questions.size() == 2 ? questions[1] : "(" + std::to_string(questions.size()) + " questions)";
  }
};

namespace {

// Starts with a line end because the list before it already ends with one; together they make the
// blank line.
const char kAgainQuestion[] =
    "\nもう一度処理して、サマリcsvファイルに行を追加しますか？\n（OK: もう一度処理する　キャンセル: "
    "処理済みのものは処理しない）";

}  // namespace

// Both files have the same bytes, so the second is found as a twin before either is read, when no
// summary row exists yet.
TEST_F(CountedDropTest, ACopyInTheSameDropIsAskedAboutAndLeft) {
  const std::string report = PutReport("rep_010.pdf", {.measureNo = "251103-02"});
  WriteFileBytes(Reports() + "rep_010 (2).pdf", ReadFileBytes(report));
  Drop({"rep_010.pdf", "rep_010 (2).pdf"}, MessageAnswer::kCancel);
  EXPECT_EQ(Question(), "処理済みの測定が 1 件あります。\n\nrep_010 (2).pdf: 同じドロップの " + Reports() +
                            "rep_010.pdf と同じpdf\n" + kAgainQuestion);
  EXPECT_EQ(FileNames(Reports()), (std::vector<std::string>{"251103-02.pdf", "_201204_summary.csv", "rep_010 (2).pdf"}));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(view.shown.back().text, "1 枚のpdfファイルを処理しました。\n\n処理済みのため処理しなかったpdfファイルが 1 枚あります。");
  EXPECT_EQ(view.shown.back().kind, MessageKind::kInformation);
  EXPECT_EQ(view.details, Reports() + "rep_010 (2).pdf: " + Reports() + "_201204_summary.csv の 3 行目で処理済み");
}

TEST_F(CountedDropTest, ARedroppedReportIsAskedAboutAndProcessedAgainOnlyWhenAsked) {
  PutReport("rep_001.pdf", {.measureNo = "251101-01"});
  Drop({"rep_001.pdf"}, MessageAnswer::kCancel);
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Question(), "(1 questions)");  // nothing counted before: only the confirmation

  Drop({"251101-01.pdf"}, MessageAnswer::kCancel);
  EXPECT_EQ(Question(), "処理済みの測定が 1 件あります。\n\n251101-01.pdf: " + Reports() +
                            "_201204_summary.csv の 3 行目で処理済み（251101-01.pdf と同じpdf）\n" + kAgainQuestion);
  EXPECT_EQ(FileNames(Reports()), (std::vector<std::string>{"251101-01.pdf", "_201204_summary.csv"}));
  EXPECT_EQ(Rows(), 1);

  // Another PDF of the same measurement (another sample's text) is found by
  // its row once it has been read.
  PutReport("again.pdf", {.measureNo = "251101-01", .sampleInfo = "米"});
  // The other sample text changes the bytes but not the key, so the look before reading finds
  // nothing and the question comes from ProcessAgain after the read.
  Drop({"again.pdf"}, MessageAnswer::kCancel);
  EXPECT_EQ(Question(), "処理済みの測定が 1 件あります。\n\nagain.pdf: " + Reports() +
                            "_201204_summary.csv の 3 行目で処理済み\n" + kAgainQuestion);
  EXPECT_TRUE(FileExists(Reports() + "again.pdf"));
  EXPECT_EQ(Rows(), 1);

  // OK lets the same bytes through: a second row is added and the dropped file ends up as
  // 251101-01_1.pdf, while again.pdf stays untouched.
  Drop({"251101-01.pdf"}, MessageAnswer::kOk);
  EXPECT_EQ(FileNames(Reports()),
            (std::vector<std::string>{"251101-01_1.pdf", "_201204_summary.csv", "again.pdf"}));
  EXPECT_EQ(Rows(), 2);
}
