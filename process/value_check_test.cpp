// The check of a report's values, with the words every front end gives its
// verdict in (process/failure_text.h): hence beside those words.
#include "report/value_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "process/failure_text.h"
#include "report/report_parser.h"
#include "test/temp_dir.h"

namespace {

// Typed on Linux: the wave dash and its kin as code page 932 reads them back.
std::string Sj(std::u16string_view text) { return Utf16ToCp932Folded(text).value(); }

// A whole report as the converter writes it from a PDF laid out right.
const std::vector<std::u16string> kReport = {
    u"                    ガンマ線スペクトロメトリ　解析レポート",
    u"",
    u"測定日時 : 2012年04月08日 10時20分30秒",
    u"測定Ｎｏ : 120408-01",
    u"試料情報 : 土壌 A地点, 表層 0-5cm",
    u"試料容器 : Marinelli 1l",
    u"測定時間 : 600 秒",
    u"試料重量 : 1012.5 g",
    u"検出器   : NaI(Tl) 63×63 mm　ｼﾝﾁﾚｰｼｮﾝ",
    u"",
    u"ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq",
    u"",
    u"    核種          放射能          相対誤差   絶対誤差       統計誤差      判定",
    u"    I-131         0.52 Bq         20.0%      ±0.10 Bq       -               Y",
    u"    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X",
    u"    Cs-134        < 0.98 kBq      31.0%      ±0.30 kBq      < 15.0%        X",
    u"    K-40          410 Bq          5.2%       ±21 Bq         2.0%           Y",
    u"",
    u"スペクトル解析結果 : S20120408_102030.ats 2",
    u"  エネルギー校正 : Cs-137 661.7 keV 〜 K-40 1460.8 keV",
    u"",
    u"サーチドピーク",
    u"       No.   エネルギー(keV)   計数      半値幅",
    u"        1    80.1       152       3.1",
    u"        5    661.7      1234      5.8",
    u"       12    1460.8     56        8.9",
    u"",
    u"備考 : 　本レポートは自動生成されました。",
};

// The report with the line that begins with key replaced by line (none:
// left out), or line added at the end when no line begins with key.
std::string ReportWith(std::u16string_view key, const char16_t* line) {
  std::string text;
  // Limits the exchange to the first matching line and keeps the replacement from being added once
  // more at the end.
  bool replaced = false;
  for (const std::u16string& l : kReport) {
    // The empty key is kept out because every line starts with it, and the title would be
    // replaced. An empty key with no line thus gives the whole report unchanged.
    if (!replaced && !key.empty() && l.starts_with(key)) {
      replaced = true;
      if (line != nullptr) text += Sj(line) + "\r\n";
      continue;
    }
    text += Sj(l) + "\r\n";
  }
  if (!replaced && line != nullptr) text += Sj(line) + "\r\n";
  return text;
}

// The check's words (Japanese, as the log and the dialog have them) for a
// text read as the processing reads it; "" when every value passes.
std::string Verdict(const std::string& text) {
  // The parser takes a path and the check takes the text, so the text is written to a file first
  // and both work on the same bytes.
  TempDir dir;
  WriteFileBytes(dir / "report.txt", text);
  MeasureInfo info;
  // Parsing has to succeed even for an empty text or one with unreadable values. A refusal in
  // these tests therefore comes from CheckReportValues, not from the parser's return value.
  EXPECT_EQ(GetPdfTxtMeasureInfo((dir / "report.txt").c_str(), info), 0);
  const ValueFault fault = CheckReportValues(text, info);
  // An empty string for a pass lets accepted and refused cases share one table format. The words
  // are compared with UTF-8 literals, although the report text itself is in code page 932.
  return fault.ok() ? std::string() : ValueFaultText(fault);
}

// One change to kReport and the verdict it must lead to. The other lines stay valid, so a verdict
// can only stem from the changed one.
struct LineCase {
  const char* name;
  const char16_t* key;   // the line of the report to replace
  const char16_t* line;  // its replacement, none to leave it out
  const char* verdict;   // the check's words, "" when the text passes
};

// Guards against a check that is too strict: a report that is merely laid out differently or lacks
// an optional part must not be refused.
TEST(ValueCheckTest, FormsOfTheReportsPass) {
  // Weight, caesium total, spectrum line and the row of a nuclide may be left out, and "-" may
  // stand for a weight, a total or a relative error. A blank inside the measurement number passes
  // between letters and digits, as in "AB 12,3", but not between two digits, as the refused "1204
  // 08-01" further down shows.
  const LineCase cases[] = {
      {"the whole report", u"", nullptr, ""},
      {"relative error shown as -", u"    I-131", u"    I-131         < 0.21 Bq       -          ±0.05 Bq       -               N", ""},
      {"whole becquerels", u"    K-40", u"    K-40          388 Bq          5.5%       ±21 Bq         2.1%           Y", ""},
      {"mega-becquerels", u"    Cs-134", u"    Cs-134        1.2 MBq         5.5%       ±0.1 MBq       2.1%           Y", ""},
      {"mark close to its number", u"    Cs-137", u"    Cs-137        <1.23 kBq       25.0%      ±0.31 kBq      <12.5%         X", ""},
      {"no caesium total", u"ｾｼｳﾑ合計", u"ｾｼｳﾑ合計 : -", ""},
      {"caesium total without blanks", u"ｾｼｳﾑ合計", u"ｾｼｳﾑ合計 : 15.5±1.1 Bq", ""},
      {"number with a full-width space", u"測定Ｎｏ", u"測定Ｎｏ : ＡＢ　120409-02", ""},
      {"number with a blank between letters and digits", u"測定Ｎｏ", u"測定Ｎｏ : AB 12,3", ""},
      {"number with a blank behind half-width katakana", u"測定Ｎｏ", u"測定Ｎｏ : ﾃｽﾄ,12 ﾄ A", ""},
      {"no weight line", u"試料重量", nullptr, ""},
      {"weight not given", u"試料重量", u"試料重量 : -", ""},
      {"no caesium line", u"ｾｼｳﾑ合計", nullptr, ""},
      {"no row of a nuclide", u"    Cs-134", nullptr, ""},
      {"no spectrum line", u"スペクトル解析結果", nullptr, ""},
      {"spectrum name alone, in capitals", u"スペクトル解析結果", u"スペクトル解析結果 : SPEC_0409.ATS", ""},
      {"leap day", u"測定日時", u"測定日時 : 2016年02月29日 23時59分59秒", ""},
      {"blanks before the colon", u"測定時間", u"測定時間   : 3600 秒", ""},
      {"peak with its energy only", u"       12", u"       12   80.1", ""},
  };
  for (const LineCase& c : cases) EXPECT_EQ(Verdict(ReportWith(c.key, c.line)), c.verdict) << c.name;
}

// Date, number and duration are the required lines. The text is written out here instead of taken
// from ReportWith, so that the title, the nuclide table and the peaks are all absent at once.
TEST(ValueCheckTest, TheFewLinesEveryReportHasAreEnough) {
  const std::string text = Sj(u"測定日時 : 2012年04月08日 10時20分30秒\r\n測定Ｎｏ : 120408-01\r\n測定時間 : 600 秒\r\n");
  EXPECT_EQ(Verdict(text), "");
}

// Each verdict names the line and quotes the text found there, so these cases also fix how much is
// quoted. A bad column is quoted alone, such as "ND" or "Z", but a row that cannot be divided into
// its columns is quoted whole.
TEST(ValueCheckTest, ValuesNotReadRightAreRefusedByLineAndText) {
  // In the glued peak row "5661.7" the number column ends after the 5, so peak 5 is reported with
  // "661.7": the value looks plausible, yet the missing blank is enough to refuse it. 29 February
  // is refused for 2013, while the passing table accepts it for 2016. A line that is present but
  // empty gives a verdict with an empty quotation, whereas a required line that is absent gives
  // the other wording, that there is no such line.
  const LineCase cases[] = {
      // Characters a converter split or dropped.
      {"duration split", u"測定時間", u"測定時間 : 60 0 秒", "測定時間 の値「60 0 秒」を読めません"},
      {"duration without its blank", u"測定時間", u"測定時間 : 600秒", "測定時間 の値「600秒」を読めません"},
      {"number split", u"測定Ｎｏ", u"測定Ｎｏ : 120408 -01", "測定Ｎｏ の値「120408 -01」を読めません"},
      {"number split between digits", u"測定Ｎｏ", u"測定Ｎｏ : 1204 08-01", "測定Ｎｏ の値「1204 08-01」を読めません"},
      {"date split", u"測定日時", u"測定日時 : 2012年04月0 8日 10時20分30秒",
       "測定日時 の値「2012年04月0 8日 10時20分30秒」を読めません"},
      {"date with a digit dropped", u"測定日時", u"測定日時 : 2012年4月08日 10時20分30秒",
       "測定日時 の値「2012年4月08日 10時20分30秒」を読めません"},
      {"weight split", u"試料重量", u"試料重量 : 101 2.5 g", "試料重量 の値「101 2.5 g」を読めません"},
      {"spectrum name split", u"スペクトル解析結果", u"スペクトル解析結果 : S20120 408 _10 203 0.ats 2",
       "スペクトル解析結果 の値「S20120 408 _10 203 0.ats 2」を読めません"},
      {"activity split", u"    Cs-137", u"    Cs-137        1 2.4 Bq        8.1%       ±1.0 Bq        3.3%           Y",
       "Cs-137 の値「1 2.4」を読めません"},
      {"percent apart", u"    Cs-137", u"    Cs-137        12.4 Bq         8.1 %      ±1.0 Bq        3.3%           Y",
       "Cs-137 の値「8.1 %」を読めません"},
      {"peak glued to its number", u"        5", u"        5661.7      1234      5.8",
       "サーチドピーク 5 の値「661.7」を読めません"},
      // Values the report format does not have.
      {"ND", u"    Cs-137", u"    Cs-137        ND              8.1%       ±1.0 Bq        3.3%           Y",
       "Cs-137 の値「ND」を読めません"},
      {"N.D.", u"    Cs-134", u"    Cs-134        N.D.            -          ±0.43 Bq       -              N",
       "Cs-134 の値「N.D.」を読めません"},
      {"不検出", u"    I-131", u"    I-131         不検出          -          -              -              N",
       "I-131 の値「不検出」を読めません"},
      {"ND shifting the columns", u"    Cs-137", u"    Cs-137        12.4 Bq         ND         ±1.0 Bq        3.3%           Y",
       "Cs-137 の値「ND」を読めません"},
      {"missing plus-minus", u"    Cs-137", u"    Cs-137        12.4 Bq         8.1%       1.0 Bq         3.3%           Y",
       "Cs-137 の値「1.0」を読めません"},
      {"unit without a number", u"    K-40", u"    K-40          Bq              5.5%       ±21 Bq         2.1%           Y",
       "K-40 の値「Bq」を読めません"},
      {"extra column", u"    Cs-137", u"    Cs-137        12.4 Bq         8.1%       ±1.0 Bq        3.3%           Y   Z",
       "Cs-137 の値「Z」を読めません"},
      {"row without its last column", u"    Cs-137", u"    Cs-137        12.4 Bq         8.1%       ±1.0 Bq        3.3%",
       "Cs-137 の値「12.4 Bq         8.1%       ±1.0 Bq        3.3%」を読めません"},
      {"negative activity", u"    Cs-137", u"    Cs-137        -0.5 Bq         8.1%       ±1.0 Bq        3.3%           Y",
       "Cs-137 の値「-0.5」を読めません"},
      {"row too short for the parser", u"    Cs-137", u"    Cs-137 12.4 Bq 8.1% ±1.0 Bq 3.3% Y",
       "Cs-137 の値「12.4 Bq 8.1% ±1.0 Bq 3.3% Y」を読めません"},
      {"caesium total without plus-minus", u"ｾｼｳﾑ合計", u"ｾｼｳﾑ合計 : 12.3 Bq", "ｾｼｳﾑ合計 の値「12.3 Bq」を読めません"},
      {"caesium unit in full-width letters", u"ｾｼｳﾑ合計", u"ｾｼｳﾑ合計 : 1.23 ± 0.45 ｋＢｑ",
       "ｾｼｳﾑ合計 の値「1.23 ± 0.45 ｋＢｑ」を読めません"},
      {"caesium ND", u"ｾｼｳﾑ合計", u"ｾｼｳﾑ合計 : ND", "ｾｼｳﾑ合計 の値「ND」を読めません"},
      {"weight without unit", u"試料重量", u"試料重量 : 1012.5", "試料重量 の値「1012.5」を読めません"},
      {"weight unit without a number", u"試料重量", u"試料重量 : g", "試料重量 の値「g」を読めません"},
      {"date out of the parser's years", u"測定日時", u"測定日時 : 2011年04月08日 10時05分30秒",
       "測定日時 の値「2011年04月08日 10時05分30秒」を読めません"},
      {"no such day", u"測定日時", u"測定日時 : 2013年02月29日 10時05分30秒",
       "測定日時 の値「2013年02月29日 10時05分30秒」を読めません"},
      {"spectrum file of another kind", u"スペクトル解析結果", u"スペクトル解析結果 : S20120408_102030.spe 2",
       "スペクトル解析結果 の値「S20120408_102030.spe 2」を読めません"},
      {"peak not a number", u"        1", u"        1    abc        152       3.1", "サーチドピーク 1 の値「abc」を読めません"},
      // A text cut short: the lines are there, their values are not.
      {"duration empty", u"測定時間", u"測定時間 : ", "測定時間 の値「」を読めません"},
      {"number empty", u"測定Ｎｏ", u"測定Ｎｏ : ", "測定Ｎｏ の値「」を読めません"},
      {"number too short for the parser", u"測定Ｎｏ", u"測定Ｎｏ : 12", "測定Ｎｏ の値「12」を読めません"},
      {"nuclide row empty", u"    Cs-137", u"    Cs-137", "Cs-137 の値「」を読めません"},
      // Lines every report has.
      {"no date line", u"測定日時", nullptr, "測定日時 の行がありません"},
      {"no number line", u"測定Ｎｏ", nullptr, "測定Ｎｏ の行がありません"},
      {"no duration line", u"測定時間", nullptr, "測定時間 の行がありません"},
  };
  // The case name is printed on a mismatch, and the loop goes on to the remaining cases.
  for (const LineCase& c : cases) EXPECT_EQ(Verdict(ReportWith(c.key, c.line)), c.verdict) << c.name;
}

// Both texts lack all three required lines, and the single fault returned must be the one for the
// date. The second text has a title, so having some content does not change the verdict.
TEST(ValueCheckTest, AnEmptyTextLacksTheDate) {
  EXPECT_EQ(Verdict(""), "測定日時 の行がありません");
  EXPECT_EQ(Verdict(Sj(u"ガンマ線スペクトロメトリ　解析レポート\r\n")), "測定日時 の行がありません");
}

// Here the text stays right and the parsed record is altered, the reverse of the tables above. It
// shows that the check compares the two and does not only look at the form of the text.
TEST(ValueCheckTest, TheRecordMustHoldWhatTheTextShows) {
  const std::string text = ReportWith(u"", nullptr);
  TempDir dir;
  WriteFileBytes(dir / "report.txt", text);
  MeasureInfo read;
  // The cases below alter copies of this record, so the test stops here if it could not be read.
  ASSERT_EQ(GetPdfTxtMeasureInfo((dir / "report.txt").c_str(), read), 0);
  // The unaltered record has to pass first; otherwise a verdict below could not be put down to the
  // change made.
  ASSERT_TRUE(CheckReportValues(text, read).ok());
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each makes one
    // change: the time 102031, for example, is one second past the 10:20:30 of the text. Peaks are
    // stored at their number less one, so index 4 is peak 5 with its 661.7. Index 2 is peak 3,
    // which has no row in the report, so the quoted text is empty.
    void (*change)(MeasureInfo&);
    const char* verdict;
  } cases[] = {
      {"duration", [](MeasureInfo& i) { i.durationSec.Assign("60"); }, "測定時間 の値「600 秒」を読めません"},
      {"time", [](MeasureInfo& i) { i.time = 102031; }, "測定日時 の値「2012年04月08日 10時20分30秒」を読めません"},
      {"mark", [](MeasureInfo& i) { i.nuclides[kCs137].activityMark.Clear(); },
       "Cs-137 の値「< 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X」を読めません"},
      {"peak", [](MeasureInfo& i) { i.searchedPeaks[4].Assign("61.7"); }, "サーチドピーク 5 の値「661.7」を読めません"},
      {"a value no line gave", [](MeasureInfo& i) { i.searchedPeaks[2].Assign("1"); }, "サーチドピーク 3 の値「」を読めません"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    MeasureInfo info = read;
    c.change(info);
    const ValueFault fault = CheckReportValues(text, info);
    EXPECT_EQ(fault.ok() ? "" : ValueFaultText(fault), c.verdict) << c.name;
  }
}

TEST(ValueCheckTest, TheFoundTextFitsALogLine) {
  // The blank between the digits of "12 3" makes the number unreadable, and the hundred characters
  // behind it make the quotation too long. In code page 932 the value takes 4 + 100 × 2 = 204
  // bytes; the expected cut keeps 4 + 38 × 2 = 80.
  const std::u16string number = u"測定Ｎｏ : 12 3" + std::u16string(100, u'あ');
  ValueFault fault;
  TempDir dir;
  const std::string text = ReportWith(u"測定Ｎｏ", number.c_str());
  WriteFileBytes(dir / "report.txt", text);
  MeasureInfo info;
  ASSERT_EQ(GetPdfTxtMeasureInfo((dir / "report.txt").c_str(), info), 0);
  fault = CheckReportValues(text, info);
  EXPECT_EQ(fault.found, Sj(u"12 3" + std::u16string(38, u'あ')));  // 80 bytes, a character cut whole
  // In the English sentence the line's name stays Japanese, as it stands in the report. The quoted
  // text is converted to UTF-8, where the 38 characters take three bytes each, so the limit of 80
  // applies to the code page 932 text and not to this message.
  EXPECT_EQ(ValueFaultText(fault, FailureLanguage::kEnglish),
            "cannot read the value \"12 3" + Utf16ToUtf8(std::u16string(38, u'あ')).value() + "\" of 測定Ｎｏ");
}

#ifdef NELVARIN_SOURCE_DIR
// The report texts of the examples and of the corpus of producers' PDFs.
TEST(ValueCheckTest, TheExamplesPass) {
  namespace fs = std::filesystem;
  // Counts the texts really checked, because the loop below would also pass if both folders were
  // empty.
  int checked = 0;
  std::vector<fs::path> texts;
  // Each entry of the two folders is taken, whatever its name, so another file put there is read
  // as a report and counted as well.
  for (const char* folder : {"examples/sources", "test/corpus/sources"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(NELVARIN_SOURCE_DIR) / folder))
      texts.push_back(entry.path());
  }
  for (const fs::path& path : texts) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream utf8;
    utf8 << in.rdbuf();
    std::string text;
    std::istringstream lines(utf8.str());
    // The sources are UTF-8 and are turned into what the parser reads: code page 932 with \r\n
    // ends. getline removes only the \n, so a source that already had \r\n would end its lines in
    // \r\r\n. A last line without an end gets one here.
    for (std::string line; std::getline(lines, line);) text += Sj(Utf8ToUtf16(line).value()) + "\r\n";
    EXPECT_EQ(Verdict(text), "") << path;
    ++checked;
  }
  // Has to be changed together with the folders whenever a source text is added or removed.
  EXPECT_EQ(checked, 6);
}
#endif

}  // namespace
