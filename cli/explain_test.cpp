/*
 * Checks explain on converter texts: the record it prints, the verdict after it, the reason on err
 * and the exit code. One sample report, ReportText, feeds most tests, and its expected output
 * stands in kReportRecord for English and is built up in the Japanese test. PrintMeasureInfo is
 * also called directly with bytes that do not convert. The last test runs the built program
 * through a shell, so it covers option parsing as well; it is compiled only where the program's
 * path is defined and the platform is not Windows.
 */
#include "cli/explain.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <sstream>

#include "platform/codepage.h"
#include "test/temp_dir.h"

namespace {

// A character that code page 932 lacks makes value() throw, so a mistaken literal fails its test
// instead of going into the text changed.
std::string Sj(std::u16string_view text) { return Utf16ToCp932(text).value(); }

// A report with one nuclide row and two peaks, so that the other slots of the record must come out
// empty. The expected records below are derived from these lines and have to change with them.
std::string ReportText() {
  std::string text;
  for (const char16_t* line : {
           u"測定日時 : 2012年04月08日 10時05分30秒",
           u"測定Ｎｏ : AB　12,3",
           u"試料情報 : 土壌 A地点, 表層",
           u"ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq",
           u"試料容器 : ﾎﾟﾘ容器 1l",
           u"測定時間 : 3600 秒",
           u"試料重量 : 1012.5 g",
           u"    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X",
           u"スペクトル解析結果 : 20120408_01.ats 2",
           u"サーチドピーク",
           u"      No.   Energy    Count",
           u"        1    661.7   1234",
           u"       12   80.1",
       }) {
    text += Sj(line) + "\r\n";
  }
  return text;
}

// In the texts each blank or comma becomes an underscore, so "A地点, 表層" gives two in a row. A unit
// keeps only its prefix letter: "0.45 kBq" becomes 0.45k. Percent signs and the ± are dropped. The
// Cs-137 row fills nuclides[1], and a peak goes by its number in the text, not by its position:
// No. 12 is the second peak listed but fills searchedPeaks[11], with its energy and without its
// count.
const char kReportRecord[] =
    "date\t20120408\n"
    "time\t100530\n"
    "measureNo\tAB_12_3\n"
    "sampleInfo\t土壌_A地点__表層\n"
    "cesiumTotal\t1.23\n"
    "cesiumTotalErr\t0.45k\n"
    "container\tﾎﾟﾘ容器_1l\n"
    "durationSec\t3600\n"
    "sampleWeight\t1012.5\n"
    "spectrumName\t20120408_01.ats\n"
    "nuclides[0].activityMark\t\n"
    "nuclides[0].activity\t\n"
    "nuclides[0].relErr\t\n"
    "nuclides[0].absErr\t\n"
    "nuclides[0].statMark\t\n"
    "nuclides[0].statErr\t\n"
    "nuclides[0].peak\t\n"
    "nuclides[1].activityMark\t< \n"
    "nuclides[1].activity\t1.23k\n"
    "nuclides[1].relErr\t25.0\n"
    "nuclides[1].absErr\t0.31k\n"
    "nuclides[1].statMark\t< \n"
    "nuclides[1].statErr\t12.5\n"
    "nuclides[1].peak\tX\n"
    "nuclides[2].activityMark\t\n"
    "nuclides[2].activity\t\n"
    "nuclides[2].relErr\t\n"
    "nuclides[2].absErr\t\n"
    "nuclides[2].statMark\t\n"
    "nuclides[2].statErr\t\n"
    "nuclides[2].peak\t\n"
    "nuclides[3].activityMark\t\n"
    "nuclides[3].activity\t\n"
    "nuclides[3].relErr\t\n"
    "nuclides[3].absErr\t\n"
    "nuclides[3].statMark\t\n"
    "nuclides[3].statErr\t\n"
    "nuclides[3].peak\t\n"
    "searchedPeaks[0]\t661.7\n"
    "searchedPeaks[1]\t\n"
    "searchedPeaks[2]\t\n"
    "searchedPeaks[3]\t\n"
    "searchedPeaks[4]\t\n"
    "searchedPeaks[5]\t\n"
    "searchedPeaks[6]\t\n"
    "searchedPeaks[7]\t\n"
    "searchedPeaks[8]\t\n"
    "searchedPeaks[9]\t\n"
    "searchedPeaks[10]\t\n"
    "searchedPeaks[11]\t80.1\n";

// The check's verdict after the fields.
const std::string kPassed = "check\tok\n";

}  // namespace

TEST(ExplainTest, PrintsEveryFieldInOrder) {
  TempDir dir;
  // A Japanese file name also checks that the path reaches the parser as
  // code page 932 and the disk as UTF-8.
  const std::string path = dir / "レポート.txt";
  WriteFileBytes(path, ReportText());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunExplain(path, out, err), 0);
  EXPECT_EQ(out.str(), kReportRecord + kPassed);
  EXPECT_EQ(err.str(), "");
}

// The same check as the processing's: the record, then "check<TAB>fail" and
// exit status 1 with the reason on one line of its own, in the terminal's
// language.
TEST(ExplainTest, ShowsTheChecksVerdictAfterTheFields) {
  TempDir dir;
  const std::string good = ReportText();
  std::string nd = good;
  const std::string row = Sj(u"    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X");
  // The row searched for must equal the one in ReportText byte for byte. If only one of them is
  // edited, find returns npos and replace throws std::out_of_range.
  nd.replace(nd.find(row), row.size(), Sj(u"    Cs-137        ND              8.1%       ±1.0 Bq        3.3%           Y"));
  // The ND and empty texts run in both languages, since field names, verdict and reason all depend
  // on it. An empty text lacks every line, yet err is expected to name only the date and time
  // line: one reason is given, not a list.
  struct Case {
    const char* name;
    std::string text;
    CliLanguage language;
    int exitCode;
    const char* verdict;  // the last line of the output
    const char* err;
  } cases[] = {
      {"every value read", good, CliLanguage::kJapanese, 0, "値の確認\t問題なし\n", ""},
      {"ND", nd, CliLanguage::kJapanese, 1, "値の確認\t問題あり\n",
       "explain: CheckReportValues() Cs-137 の値「ND」を読めません\n"},
      {"ND, in English", nd, CliLanguage::kEnglish, 1, "check\tfail\n",
       "explain: CheckReportValues() cannot read the value \"ND\" of Cs-137\n"},
      {"an empty text", "", CliLanguage::kJapanese, 1, "値の確認\t問題あり\n",
       "explain: CheckReportValues() 測定日時 の行がありません\n"},
      {"an empty text, in English", "", CliLanguage::kEnglish, 1, "check\tfail\n",
       "explain: CheckReportValues() no 測定日時 line\n"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir / "report.txt", c.text);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunExplain(dir / "report.txt", out, err, CliText(c.language)), c.exitCode) << c.name;
    const std::string shown = out.str();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the output begins with the date field.
    EXPECT_EQ(shown.rfind(c.language == CliLanguage::kJapanese ? "測定日\t" : "date\t", 0), 0u)
        << c.name << ": the record comes first";
    // The output ends with LF, so the search starts one character before it and finds the LF that
    // closes the line above; what follows that is the last line with its own LF.
    EXPECT_EQ(shown.substr(shown.rfind('\n', shown.size() - 2) + 1), c.verdict) << c.name;
    EXPECT_EQ(err.str(), c.err) << c.name;
  }
}

// Under a Japanese locale the fields carry the summary's headings, and a
// value with a unit letter the whole number the summary gets for it (the
// total takes its error's unit).
TEST(ExplainTest, JapaneseNamesTheFieldsAsTheSummaryDoes) {
  TempDir dir;
  WriteFileBytes(dir / "report.txt", ReportText());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunExplain(dir / "report.txt", out, err, CliText(CliLanguage::kJapanese)), 0);
  // The bracket follows only values with a unit letter: 1.23 takes the k of 0.45k and gives 1.23 ×
  // 1000 = 1230, while the weight 1012.5 has none and stands alone.
  std::string expected =
      "測定日\t20120408\n"
      "測定時刻\t100530\n"
      "測定No\tAB_12_3\n"
      "検体\t土壌_A地点__表層\n"
      "総セシウム量\t1.23（= 1230）\n"
      "総セシウム量 Abs Err\t0.45k（= 450）\n"
      "マリネリ\tﾎﾟﾘ容器_1l\n"
      "測定時間[秒]\t3600\n"
      "検体重量[g]\t1012.5\n"
      "ATSファイル名\t20120408_01.ats\n";
  // Same order as nuclides[0] to nuclides[3] in the record, which puts the filled row second.
  const char* nuclides[] = {"I-131", "Cs-137", "Cs-134", "K-40"};
  for (const char* n : nuclides) {
    const std::string name = n;
    if (name == "Cs-137") {
      expected += "Cs-137 <>\t< \nCs-137[Bq]\t1.23k（= 1230）\nCs-137 Rel Err\t25.0\nCs-137 Abs Err\t0.31k（= 310）\n"
                  "Cs-137 Stat <>\t< \nCs-137 Stat Err\t12.5\nCs-137 Peak\tX\n";
      continue;
    }
    for (const char* field : {" <>", "[Bq]", " Rel Err", " Abs Err", " Stat <>", " Stat Err", " Peak"})
      expected += name + field + "\t\n";
  }
  // These headings count from 1 where the English names count from 0, so Srcd Peak12 is
  // searchedPeaks[11].
  for (int peak = 1; peak <= 12; ++peak)
    expected += "Srcd Peak" + std::to_string(peak) + "\t" + (peak == 1 ? "661.7" : peak == 12 ? "80.1" : "") + "\n";
  expected += "値の確認\t問題なし\n";
  EXPECT_EQ(out.str(), expected);
}

// The choice between characters and bytes is made for the whole text: the single \xFF makes the
// valid pair 82 A0 before it show as \x82\xA0 too, while the same pair in container prints as あ.
// Bytes below 0x80, such as the blank after \x81, stay as they are.
TEST(ExplainTest, TextsThatDoNotConvertShowTheirBytes) {
  MeasureInfo info;
  info.measureNo.Assign("A\x81 B");         // first byte without a valid second
  info.sampleInfo.Assign("\x82\xA0\xFF");    // a valid character, then a byte no character has
  info.container.Assign("\x82\xA0\\~");      // valid throughout
  info.searchedPeaks[3].Assign("x\x82");     // first byte at the end
  std::ostringstream out;
  PrintMeasureInfo(info, out);
  const std::string text = out.str();
  // The LF in front ties each match to the start of a line; none of these fields is the first of
  // the record, so there is one to find.
  for (const char* line : {"\nmeasureNo\tA\\x81 B\n", "\nsampleInfo\t\\x82\\xA0\\xFF\n", "\ncontainer\tあ\\~\n",
                           "\nsearchedPeaks[3]\tx\\x82\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST(ExplainTest, FileThatCannotBeOpenedGivesOneLineAndExitCode1) {
  TempDir dir;
  // This file does exist, so its case can fail only over its name: é has no code page 932 form.
  WriteFileBytes(dir / "caf\xC3\xA9.txt", ReportText());
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", dir / "missing.txt"},
      {"folder", dir.path().string()},
      {"name without a code page 932 form", dir / "caf\xC3\xA9.txt"},
      {"not UTF-8", dir / "\xFF.txt"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunExplain(c.path, out, err), 1) << c.name;
    EXPECT_EQ(out.str(), "") << c.name;
    // The path is expected back byte for byte as it was given, even where it is not UTF-8.
    EXPECT_EQ(err.str(), "explain: GetPdfTxtMeasureInfo() cannot read " + c.path + "\n") << c.name;
  }
}

// Runs the program through the POSIX shell, with its quoting and redirections.
#if defined(NELVARIN_CLI_PATH) && !defined(_WIN32)
TEST(ExplainTest, BinaryExitCodes) {
  TempDir dir;
  WriteFileBytes(dir / "report.txt", ReportText());
  // Status 2 comes from the option parser before a command runs, 1 from explain itself. The
  // arguments go into a shell command as they stand, so each case quotes its own paths.
  struct Case {
    const char* name;
    std::string args;
    int exitCode;
    const char* stderrHas;  // a piece of what stderr must show
  } cases[] = {
      {"report", "explain '" + dir / "report.txt" + "'", 0, ""},
      {"missing file", "explain '" + dir / "missing.txt" + "'", 1, "cannot read"},
      {"no subcommand", "", 2, "explain"},
      {"unknown subcommand", "frobnicate", 2, "explain"},
      {"explain without file", "explain", 2, "FILE"},
      {"explain with two files", "explain a b", 2, "\"b\": not expected here"},
      {"unknown option", "explain --frob a", 2, "--frob: not an option of explain"},
  };
  for (const Case& c : cases) {
    // In English, whatever the locale the tests run in.
    const std::string command = std::string("LC_ALL=C.UTF-8 '") + NELVARIN_CLI_PATH + "' " + c.args + " >'" + dir / "out" +
                                "' 2>'" + dir / "err" + "'";
    int status = std::system(command.c_str());
    // system() returns a wait status, and WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.name;
    const std::string err = ReadFileBytes(dir / "err");
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << c.name << ": " << err;
    if (c.exitCode == 0) {
      EXPECT_EQ(ReadFileBytes(dir / "out"), kReportRecord + kPassed);
    }
    if (c.exitCode == 1) {
      // The first LF being the last byte means that there is exactly one line.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one line";
    }
  }
}
#endif
