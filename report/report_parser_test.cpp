/*
 * Checks the report parser at two levels. The line tests call the extractors directly on single
 * lines and compare the return value and the fields, whose preset old values show whether a line
 * left them alone, emptied them or overwrote them. The file tests go through ParseBytes, which
 * puts raw bytes into a temporary file and runs GetPdfTxtMeasureInfo on it, so they also cover the
 * splitting into pieces, the keywords, the peaks table and the later edits of values. ReportLines
 * and ExpectReportRecord belong together: a changed sample line needs the matching change in the
 * expected record.
 */
#include "report/report_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "report/report_parser_detail.h"
#include "test/temp_dir.h"

using namespace report_parser_detail;

namespace {

// Literals are written as UTF-16 and become the parser's bytes here, so lengths and positions in
// the tests count code page 932 bytes: 測 and ± take two, a half-width katakana one.
std::string Sj(std::u16string_view text) { return Utf16ToCp932(text).value(); }

// The lines joined by CR LF, as the converter writes them.
std::string Lines(std::initializer_list<std::string> lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Sets the length in bytes, so a text longer than length is cut; "    K-40" padded to 80 gets 72
// blanks.
std::string PadTo(std::string text, size_t length, char fill = ' ') {
  text.resize(length, fill);
  return text;
}

// dir has to live until the parser has returned, because the file being read lies in it. The
// parser's result is handed on so that a test can check it before it compares info.
int ParseBytes(const std::string& bytes, MeasureInfo& info) {
  TempDir dir;
  WriteFileBytes(dir / "report.txt", bytes);
  return GetPdfTxtMeasureInfo((dir / "report.txt").c_str(), info);
}

using Row = std::array<std::string, 7>;

// The order is that of the columns in a report row, and the expected Row values depend on it.
// Row{} stands for a row with seven empty fields.
Row Fields(const NuclideResult& r) {
  return {r.activityMark.str(), r.activity.str(), r.relErr.str(), r.absErr.str(),
          r.statMark.str(),     r.statErr.str(),  r.peak.str()};
}

// 76 characters but 77 bytes, since ± takes two. The row tests cut shorter and longer rows out of
// this one by byte position, so a change of its spacing shifts them.
const std::string kCs137Row = Sj(u"    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X");
const std::string kI131Row = Sj(u"    I-131         0.52 Bq         20.0%      ±0.10 Bq       -               Y");

// Goes through the record field by field; a field added to MeasureInfo is checked for clearing
// only once it is added here too.
bool IsCleared(const MeasureInfo& info) {
  if (info.date != 0 || info.time != 0) return false;
  for (const FixedText<1024>* f : {&info.measureNo, &info.sampleInfo, &info.cesiumTotal, &info.cesiumTotalErr,
                                   &info.container, &info.durationSec, &info.sampleWeight}) {
    if (!f->empty()) return false;
  }
  if (!info.spectrumName.empty()) return false;
  for (const NuclideResult& n : info.nuclides) {
    if (Fields(n) != Row{}) return false;
  }
  for (const auto& p : info.searchedPeaks) {
    if (!p.empty()) return false;
  }
  return true;
}

// The searched peaks are the given ones, then empty.
void ExpectPeaks(const MeasureInfo& info, const std::vector<std::string>& peaks, const char* name) {
  // Runs over the whole array, not just over peaks, so a peak stored behind the expected ones
  // fails as well: {"", "2"} wants place 1 empty, place 2 "2" and the rest empty.
  for (int k = 0; k < kSearchedPeakCount; ++k) {
    std::string expected = k < static_cast<int>(peaks.size()) ? peaks[k] : "";
    EXPECT_EQ(info.searchedPeaks[k].str(), expected) << name << ", peak " << k + 1;
  }
}

}  // namespace

// The cut falls at the first CR or LF within the last two places: "abc\r\n" is cut at the CR, and
// so is "ab\rX", which takes the X along. In "a\rbc" the CR is third from the end and stays. A
// zero byte ends the text before that, so "a\0b\n" gives "a".
TEST(ReportParserLineTest, CutLineEndLooksAtTheLastTwoBytes) {
  struct Case {
    const char* name;
    std::string piece;
    std::string line;
  } cases[] = {
      {"CR LF", "abc\r\n", "abc"},
      {"LF", "abc\n", "abc"},
      {"CR", "abc\r", "abc"},
      {"none", "abc", "abc"},
      {"LF alone", "\n", ""},
      {"CR LF alone", "\r\n", ""},
      {"LF LF", "a\n\n", "a"},
      {"line end second to last cuts the last byte too", "ab\rX", "ab"},
      {"line end earlier stays", "a\rbc", "a\rbc"},
      {"text ends at a zero byte", std::string("a\0b\n", 4), "a"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    // The length goes in beside the pointer because a piece may hold zero bytes, where a search
    // for the terminator would stop early.
    EXPECT_EQ(CutLineEnd(c.piece.data(), c.piece.size()), c.line) << c.name;
  }
}

// The expected values show blanks dropped before the search for a year from 2012 to 2066. Counted
// from that year, month, day, hour, minute and second are two bytes each at 6, 10, 14, 18 and 22,
// whatever stands between them. 21 bytes from the year on are enough, and a second that is not
// there reads 0. A line of 21 bytes therefore offers only place 0, where the short report line has
// its keyword and not a year.
TEST(ReportParserLineTest, ParseDateTime) {
  struct Case {
    const char* name;
    std::string line;
    int result;
    int32_t date;
    int32_t time;
  } cases[] = {
      {"report line", Sj(u"測定日時 : 2012年04月08日 10時05分30秒"), 0, 20120408, 100530},
      {"21 bytes: only place 0 looked at", Sj(u"測定日時 : 2012年4月8日"), -1, 0, 0},
      {"year 2011", Sj(u"測定日時 : 2011年04月08日 10時05分30秒"), -1, 0, 0},
      {"year 2067", Sj(u"測定日時 : 2067年04月08日 10時05分30秒"), -1, 0, 0},
      {"year 2066", Sj(u"測定日時 : 2066年12月31日 23時59分59秒"), 0, 20661231, 235959},
      {"full-width digits", Sj(u"測定日時 : ２０１２年０４月０８日 １０時０５分３０秒"), -1, 0, 0},
      {"blanks anywhere", "2 0 1 2 __ 04__08__10__05__30", 0, 20120408, 100530},
      {"later place after a number out of range", "2011__2012__04__08__10__05__30", 0, 20120408, 100530},
      {"white space and sign in a field", "2012__\t4__+8__-1__05__30", 0, 20120408, -9470},
      {"no digits read 0", "2012__ab__08__10__xx__30", 0, 20120008, 100030},
      {"no range test", "2012__13__45__99__99__99", 0, 20121345, 999999},
      {"second has one byte", "2012__04__08__10__05__3", 0, 20120408, 100503},
      {"second at the end", "2012__04__08__10__05__", 0, 20120408, 100500},
      {"second behind the end", "2012__04__08__10__05_", 0, 20120408, 100500},
      {"20 bytes", "2012__04__08__10__05", -1, 0, 0},
      {"empty", "", -1, 0, 0},
  };
  // The results are plain sums without a range test: hour -1, minute 05 and second 30 give -10000
  // + 500 + 30 = -9470, and month 13 with day 45 gives 20120000 + 1300 + 45 = 20121345.
  for (const Case& c : cases) {
    // No case expects -1 as a date or time, so an untouched field can be told from one that was
    // set to 0.
    int32_t date = -1;
    int32_t time = -1;
    EXPECT_EQ(ParseDateTime(c.line, date, time), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(date, c.date) << c.name;
      EXPECT_EQ(time, c.time) << c.name;
    } else {
      EXPECT_EQ(date, -1) << c.name << ": fields must stay as they were";
      EXPECT_EQ(time, -1) << c.name;
    }
  }
}

// The three extractors share the start, the first ": " of the line, and differ in what they accept
// behind it. GetMeasureNo wants at least three bytes and GetColonText at least one, both taking
// the rest of the line raw. GetColonWord stops at the next blank and fails when that leaves
// nothing, as with two blanks behind the colon.
TEST(ReportParserLineTest, ColonExtractors) {
  using Extractor = int (*)(std::string_view, FixedText<1024>&);
  struct Case {
    const char* name;
    Extractor extract;
    std::string line;
    int result;
    std::string value;  // the field afterwards; it held "old" before
  } cases[] = {
      {"number", GetMeasureNo, Sj(u"測定Ｎｏ : 123"), 0, "123"},
      {"number of two bytes", GetMeasureNo, Sj(u"測定Ｎｏ : 12"), -1, "old"},
      {"number taken raw", GetMeasureNo, Sj(u"測定Ｎｏ : AB　12,3"), 0, Sj(u"AB　12,3")},
      {"number without blank", GetMeasureNo, Sj(u"測定Ｎｏ :123"), -1, "old"},
      {"number behind first colon", GetMeasureNo, "a: b: c", 0, "b: c"},
      {"text of one byte", GetColonText, "abc: x", 0, "x"},
      {"text with nothing behind", GetColonText, "abc: ", -1, "old"},
      {"text keeps blanks", GetColonText, Sj(u"試料情報 : 土壌 A地点, 表層"), 0, Sj(u"土壌 A地点, 表層")},
      {"text without colon", GetColonText, Sj(u"試料容器"), -1, "old"},
      {"word duration", GetColonWord, Sj(u"測定時間 : 3600 秒"), 0, "3600"},
      {"word weight", GetColonWord, Sj(u"試料重量 : 1012.5 g"), 0, "1012.5"},
      {"word to the end", GetColonWord, "w: 12", 0, "12"},
      {"tab is part of the word", GetColonWord, "w: 1\t2 3", 0, "1\t2"},
      {"blank right behind the colon", GetColonWord, Sj(u"測定時間 :  3600"), -1, "old"},
  };
  for (const Case& c : cases) {
    // A fresh "old" for each case, so that a failing extractor that writes to the field, or
    // empties it, is noticed.
    FixedText<1024> field("old");
    EXPECT_EQ(c.extract(c.line, field), c.result) << c.name;
    EXPECT_EQ(field.str(), c.value) << c.name;
  }
}

// The total ends at the first double-byte character, normally ±, and without one both texts come
// out empty though the line counts as read. The error keeps the unit's prefix letter but neither
// the blank nor "Bq": "0.45 kBq" gives "0.45k". It is stored only when something ends it, so
// "0.45" at the end of the line is lost, while a full-width unit ends it as well.
TEST(ReportParserLineTest, ParseCesiumTotal) {
  struct Case {
    const char* name;
    std::u16string line;
    int result;
    std::string total;
    std::string error;
  } cases[] = {
      {"value and error", u"ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq", 0, "1.23", "0.45k"},
      {"not measured", u"ｾｼｳﾑ合計 : -", 0, "-", "-"},
      {"no double-byte character", u"ｾｼｳﾑ合計 : 12.3 Bq", 0, "", ""},
      {"full-width unit", u"ｾｼｳﾑ合計 : 1.23 ± 0.45 ｋＢｑ", 0, "1.23", "0.45"},
      {"line ends behind the sign", u"ｾｼｳﾑ合計 : 1.23 ±", 0, "1.23", ""},
      {"line ends before a unit", u"ｾｼｳﾑ合計 : 1.23 ± 0.45", 0, "1.23", ""},
      {"second colon overwrites", u"ｾｼｳﾑ合計 : 1.0 ± 0.1 Bq : 2.0 ± 0.2 Bq", 0, "2.0", "0.2"},
      {"no colon and blank", u"ｾｼｳﾑ合計 :1.23 ± 0.45 kBq", -1, "", ""},
      {"colon behind half-width katakana is stepped over", u"ｱ: 1 ± 2 Bq", -1, "", ""},
  };
  for (const Case& c : cases) {
    // Unlike the colon extractors, this one empties both fields even when it returns -1, which is
    // why the failing cases expect "" and not "old".
    FixedText<1024> total("old");
    FixedText<1024> error("old");
    EXPECT_EQ(ParseCesiumTotal(Sj(c.line), total, error), c.result) << c.name;
    EXPECT_EQ(total.str(), c.total) << c.name;
    EXPECT_EQ(error.str(), c.error) << c.name;
  }
}

TEST(ReportParserLineTest, ParseNuclideRow) {
  // The case rows below are made by byte position from these two, so their sizes are settled
  // first; a wrong size ends the test here instead of giving misleading failures later.
  ASSERT_EQ(kCs137Row.size(), 77u);
  ASSERT_EQ(kI131Row.size(), 78u);
  const Row old{"o1", "o2", "o3", "o4", "o5", "o6", "o7"};
  // The Cs-137 row with one and two blanks fewer in front of its peak.
  const std::string row76 = std::string(kCs137Row).erase(kCs137Row.size() - 2, 1);
  // Takes bytes 74 and 75, both blanks in front of the X at 76. The 75 bytes left are one short of
  // the smallest row accepted, as the 76-byte case shows.
  const std::string row75 = std::string(kCs137Row).erase(kCs137Row.size() - 3, 2);
  struct Case {
    const char* name;
    std::string line;
    int result;
    Row fields;
  } cases[] = {
      {"marks and kilo", kCs137Row, 0, {"< ", "1.23k", "25.0", "0.31k", "< ", "12.5", "X"}},
      {"no marks, no statistics", kI131Row, 0, {"", "0.52", "20.0", "0.10", "", "-", "Y"}},
      {"75 bytes", row75, -1, {}},
      {"76 bytes", row76, 0, {"< ", "1.23k", "25.0", "0.31k", "< ", "12.5", "X"}},
      // Behind the peak a second pass starts: only the fields it reaches with
      // at least one byte are overwritten.
      {"second pass", kI131Row + "  9.9 Bq", 0, {"", "9.9", "20.0", "0.10", "", "-", "Y"}},
      {"second pass with a mark", kI131Row + " Z > 7 kBq 3% 1 Bq - Q", 0, {"> ", "7k", "3", "1", "", "-", "Q"}},
      {"peak ends at CR", PadTo(Sj(u"    K-40  1 Bq 2% ±3 Bq 4% P\r"), 80), 0, {"", "1", "2", "3", "", "4", "P"}},
      {"only the name", PadTo("    K-40", 80), 0, {}},
  };
  for (const Case& c : cases) {
    // Seven different old values show which field was left behind. A row that is too short returns
    // -1 and still empties all seven, and a row holding just the name returns 0 with all seven
    // empty.
    NuclideResult row;
    row.activityMark.Assign(old[0]);
    row.activity.Assign(old[1]);
    row.relErr.Assign(old[2]);
    row.absErr.Assign(old[3]);
    row.statMark.Assign(old[4]);
    row.statErr.Assign(old[5]);
    row.peak.Assign(old[6]);
    EXPECT_EQ(ParseNuclideRow(c.line, row), c.result) << c.name;
    EXPECT_EQ(Fields(row), c.fields) << c.name;
  }
}

TEST(ReportParserLineTest, LongWordsAreCutAtACharacterBoundary) {
  const std::string longPeak(300, 'P');
  NuclideResult row;
  // The first 76 bytes are the row without its X, so the 300 letters become the peak.
  // FixedText<256> keeps 255 of them.
  EXPECT_EQ(ParseNuclideRow(kCs137Row.substr(0, 76) + longPeak, row), 0);
  EXPECT_EQ(row.peak.str(), std::string(255, 'P'));

  // 254 bytes and a double-byte character do not fit 255: the character goes.
  const std::string mark = std::string(254, '<') + Sj(u"あ");
  // The row is 282 bytes long before padding, and the activity behind the mark must still read
  // "1": the cut applies to the stored mark, not to the place where reading goes on.
  EXPECT_EQ(ParseNuclideRow(PadTo("    K-40 " + mark + "1 Bq 2% 3 Bq 4% P", 300), row), 0);
  EXPECT_EQ(row.activityMark.str(), std::string(254, '<'));
  EXPECT_EQ(row.activity.str(), "1");

  FixedText<256> name;
  // A name that is too long is cut and still counts as read, so the result is 0 and not -1.
  EXPECT_EQ(GetSpectrumName(Sj(u"スペクトル解析結果 : ") + std::string(300, 'n'), name), 0);
  EXPECT_EQ(name.str(), std::string(255, 'n'));
  EXPECT_EQ(GetSpectrumName(Sj(u"スペクトル解析結果 : ") + std::string(254, 'n') + Sj(u"あ"), name), 0);
  EXPECT_EQ(name.str(), std::string(254, 'n'));

  FixedText<256> peak;
  // 256 digits are one more than fits, the smallest overflow there is.
  EXPECT_EQ(GetPeakWord("   " + std::string(256, '7'), peak), 0);
  EXPECT_EQ(peak.str(), std::string(255, '7'));
}

// Both take one word, but only GetPeakWord steps over blanks in front of it. For a spectrum name a
// second blank behind the colon means an empty word and -1, while a peak fails only when nothing
// but blanks is left.
TEST(ReportParserLineTest, SpectrumNameAndPeakWord) {
  struct Case {
    const char* name;
    int (*extract)(std::string_view, FixedText<256>&);
    std::string line;
    int result;
    std::string value;
  } cases[] = {
      {"spectrum name", GetSpectrumName, Sj(u"スペクトル解析結果 : 20120408_01.ats 2"), 0, "20120408_01.ats"},
      {"spectrum name to the end", GetSpectrumName, Sj(u"スペクトル解析結果 : a.ats"), 0, "a.ats"},
      {"blank behind the colon", GetSpectrumName, Sj(u"スペクトル解析結果 :  a.ats"), -1, "old"},
      {"nothing behind the colon", GetSpectrumName, Sj(u"スペクトル解析結果 : "), -1, "old"},
      {"no colon", GetSpectrumName, Sj(u"スペクトル解析結果"), -1, "old"},
      {"peak", GetPeakWord, "    661.7   1234", 0, "661.7"},
      {"peak only word", GetPeakWord, "   80.1", 0, "80.1"},
      {"peak right behind the number", GetPeakWord, "5 6", 0, "5"},
      {"peak of blanks", GetPeakWord, "     ", -1, "old"},
      {"peak of nothing", GetPeakWord, "", -1, "old"},
  };
  for (const Case& c : cases) {
    FixedText<256> field("old");
    EXPECT_EQ(c.extract(c.line, field), c.result) << c.name;
    EXPECT_EQ(field.str(), c.value) << c.name;
  }
}

// A whole report as the converter writes it.
const std::vector<std::string>& ReportLines() {
  // Built once and shared by reference. The first line and the column heads carry no keyword and
  // must pass without effect. The line under サーチドピーク is the table's head and gets skipped, and the
  // empty line behind peak 8 ends the table, leaving places 9 to 12 empty.
  static const std::vector<std::string> lines = {
      Sj(u"ガンマ線スペクトル分析レポート"),
      Sj(u"測定日時 : 2012年04月08日 10時05分30秒"),
      Sj(u"測定Ｎｏ : AB　12,3"),
      Sj(u"試料情報 : 土壌 A地点, 表層"),
      Sj(u"試料容器 : Marinelli 1l"),
      Sj(u"測定時間 : 3600 秒"),
      Sj(u"試料重量 : 1012.5 g"),
      Sj(u"ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq"),
      Sj(u"核種          放射能          相対誤差   絶対誤差       統計誤差        ピーク"),
      kI131Row,
      kCs137Row,
      Sj(u"    Cs-134        2.10 Bq         15.5%      ±0.33 Bq       < 8.0%          Z"),
      Sj(u"    K-40          45.6 Bq         5.2%       ±2.37 Bq       3.1%            K40pk"),
      Sj(u"スペクトル解析結果 : 20120408_01.ats 2"),
      Sj(u"サーチドピーク"),
      "      No.   Energy    Count",
      "        1    661.7   1234",
      "        2   80.1",
      "        3   795.8   56",
      "        4   604.7   77",
      "        5   1460.8  902",
      "        6   364.5   12",
      "        7   569.3   9",
      "        8   1764.5  40",
      "",
      Sj(u"以上"),
  };
  return lines;
}

void ExpectReportRecord(const MeasureInfo& info) {
  EXPECT_EQ(info.date, 20120408);
  EXPECT_EQ(info.time, 100530);
  EXPECT_EQ(info.measureNo.str(), "AB_12_3");
  EXPECT_EQ(info.sampleInfo.str(), Sj(u"土壌_A地点__表層"));
  EXPECT_EQ(info.container.str(), "Marinelli_1l");
  EXPECT_EQ(info.durationSec.str(), "3600");
  EXPECT_EQ(info.sampleWeight.str(), "1012.5");
  EXPECT_EQ(info.cesiumTotal.str(), "1.23");
  EXPECT_EQ(info.cesiumTotalErr.str(), "0.45k");
  EXPECT_EQ(info.spectrumName.str(), "20120408_01.ats");
  EXPECT_EQ(Fields(info.nuclides[kI131]), (Row{"", "0.52", "20.0", "0.10", "", "-", "Y"}));
  EXPECT_EQ(Fields(info.nuclides[kCs137]), (Row{"< ", "1.23k", "25.0", "0.31k", "< ", "12.5", "X"}));
  EXPECT_EQ(Fields(info.nuclides[kCs134]), (Row{"", "2.10", "15.5", "0.33", "< ", "8.0", "Z"}));
  EXPECT_EQ(Fields(info.nuclides[kK40]), (Row{"", "45.6", "5.2", "2.37", "", "3.1", "K40pk"}));
  const char* peaks[kSearchedPeakCount] = {"661.7", "80.1", "795.8", "604.7", "1460.8", "364.5",
                                           "569.3", "1764.5", "", "", "", ""};
  for (int k = 0; k < kSearchedPeakCount; ++k) EXPECT_EQ(info.searchedPeaks[k].str(), peaks[k]) << "peak " << k + 1;
}

TEST(ReportParserTest, ReadsAWholeReport) {
  std::string crlf;
  std::string lf;
  for (const std::string& line : ReportLines()) {
    // One sample gives both forms, so the record has to come out the same whichever line end the
    // text uses.
    crlf += line + "\r\n";
    lf += line + "\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CR LF", crlf},
      {"LF", lf},
      {"no line end at the end", crlf.substr(0, crlf.size() - 2)},
  };
  for (const Case& c : cases) {
    // ExpectReportRecord does not know the case, so the trace puts its name on every failure
    // reported from there.
    SCOPED_TRACE(c.name);
    MeasureInfo info;
    ASSERT_EQ(ParseBytes(c.bytes, info), 0);
    ExpectReportRecord(info);
  }
}

TEST(ReportParserTest, FileThatCannotBeReadGivesMinusOneAndAClearedRecord) {
  TempDir dir;
  MeasureInfo info;
  // Values of three kinds are set first, so that a parser returning early without clearing the
  // record would show.
  info.date = 1;
  info.measureNo.Assign("x");
  info.nuclides[kK40].peak.Assign("p");
  EXPECT_EQ(GetPdfTxtMeasureInfo((dir / "missing.txt").c_str(), info), -1);
  EXPECT_TRUE(IsCleared(info));

  // A folder opens on POSIX systems but cannot be read.
  info.measureNo.Assign("x");
  EXPECT_EQ(GetPdfTxtMeasureInfo(dir.path().string().c_str(), info), -1);
  EXPECT_TRUE(IsCleared(info));
}

TEST(ReportParserTest, EmptyOrKeywordlessTextGivesAClearedRecord) {
  // None of these lines holds a complete keyword: 測定 is only the beginning of three of them, and "
  // I-131" has five blanks where the keyword has four. Such a text counts as read, hence 0 and not
  // -1.
  for (const std::string& bytes : {std::string(), Lines({"hello", Sj(u"測定"), "     I-131 x"})}) {
    MeasureInfo info;
    info.sampleInfo.Assign("x");
    EXPECT_EQ(ParseBytes(bytes, info), 0);
    EXPECT_TRUE(IsCleared(info));
  }
}

TEST(ReportParserTest, RepeatedKeywordsOverwriteOrKeep) {
  MeasureInfo info;
  // What a second line does depends on its extractor. Text, number and date lines overwrite on
  // success and keep the earlier value on failure, while cesium and nuclide lines empty their
  // fields first, so a bad repeat wipes a good value.
  ASSERT_EQ(ParseBytes(Lines({
                           Sj(u"測定Ｎｏ : 123"),
                           Sj(u"測定Ｎｏ : 12"),  // fails: keeps 123
                           Sj(u"試料情報 : a"),
                           Sj(u"試料情報 : b c"),  // overwrites
                           Sj(u"測定日時 : 2012年04月08日 10時05分30秒"),
                           Sj(u"測定日時 : 2011年04月08日 10時05分30秒"),  // fails: keeps
                           Sj(u"ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq"),
                           Sj(u"ｾｼｳﾑ合計 無し"),  // fails, but has emptied both
                           kCs137Row,
                           Sj(u"    Cs-137        short"),  // too short: empties the row
                           kI131Row,
                           "     " + kI131Row.substr(4),  // five blanks: no keyword
                           Sj(u"測定Ｎｏ : 　　X"),
                       }),
                       info),
            0);
  // The last number line wins. Its two full-width spaces are part of the value and become one '_'
  // each.
  EXPECT_EQ(info.measureNo.str(), "__X");
  EXPECT_EQ(info.sampleInfo.str(), "b_c");
  EXPECT_EQ(info.date, 20120408);
  EXPECT_EQ(info.time, 100530);
  EXPECT_EQ(info.cesiumTotal.str(), "");
  EXPECT_EQ(info.cesiumTotalErr.str(), "");
  EXPECT_EQ(Fields(info.nuclides[kCs137]), Row{});
  EXPECT_EQ(Fields(info.nuclides[kI131]), (Row{"", "0.52", "20.0", "0.10", "", "-", "Y"}));
}

TEST(ReportParserTest, FollowUpEditsOfValues) {
  MeasureInfo info;
  // A blank and a comma side by side give two underscores, so "ｱ ,b c" becomes "ｱ__b_c". Both
  // cesium texts are edited too, while the duration keeps its comma.
  ASSERT_EQ(ParseBytes(Lines({Sj(u"測定Ｎｏ : AB 12,3"), Sj(u"試料容器 : ｱ ,b c"),
                              Sj(u"ｾｼｳﾑ合計 : 1,2 ± 3,4 Bq"), Sj(u"測定時間 : 1,2")}),
                       info),
            0);
  EXPECT_EQ(info.measureNo.str(), "AB_12_3");
  EXPECT_EQ(info.container.str(), Sj(u"ｱ__b_c"));  // ｱ is a character of one byte
  EXPECT_EQ(info.cesiumTotal.str(), "1_2");
  EXPECT_EQ(info.cesiumTotalErr.str(), "3_4");
  EXPECT_EQ(info.durationSec.str(), "1,2");  // no follow-up edit
}

// Behind the title one line is skipped unseen, then peak lines are taken until a line does not
// begin with a peak number, and that line is used up without a look at its keyword. So of two
// duration lines behind the last peak only the second, 6, is stored. A peak number without a value
// stores nothing but keeps the table going.
TEST(ReportParserTest, SearchedPeaksTable) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> peaks;     // 1.. on
    std::string durationSec;            // shows which keyword lines were handled
  } cases[] = {
      {"head line skipped even when it looks like a peak",
       Lines({Sj(u"サーチドピーク"), "        1   9.9", "        1   10.0"}), {"10.0"}, ""},
      {"peak numbers in any order",
       Lines({Sj(u"サーチドピーク"), "head", "       12   c", "        3   b", "       10   a"}),
       {"", "", "b", "", "", "", "", "", "", "a", "", "c"}, ""},
      {"13 ends the table and is passed over",
       Lines({Sj(u"サーチドピーク"), "head", "        1   1", "       13   2", Sj(u"測定時間 : 5 秒"),
              "        2   3"}),
       {"1"}, "5"},
      {"a keyword right behind the last peak is passed over",
       Lines({Sj(u"サーチドピーク"), "head", "        1   1", Sj(u"測定時間 : 5 秒"), Sj(u"測定時間 : 6 秒")}),
       {"1"}, "6"},
      {"an empty line ends the table",
       Lines({Sj(u"サーチドピーク"), "head", "        1   1", "", "        2   2"}), {"1"}, ""},
      {"number alone stores nothing",
       Lines({Sj(u"サーチドピーク"), "head", "        1", "        2   2"}), {"", "2"}, ""},
      {"five blanks before the number ends the table",
       Lines({Sj(u"サーチドピーク"), "head", "         1   1", "        2   2"}), {}, ""},
      {"a second table adds to the first",
       Lines({Sj(u"サーチドピーク"), "head", "        1   1", "end", Sj(u"サーチドピーク"), "head",
              "        2   2"}),
       {"1", "2"}, ""},
      {"title at the end", Sj(u"サーチドピーク"), {}, ""},
      {"head at the end", Lines({Sj(u"サーチドピーク"), "head"}), {}, ""},
      {"last peak without line end", Sj(u"サーチドピーク\r\nhead\r\n        4   4.4"), {"", "", "", "4.4"}, ""},
  };
  // Peak numbers are right-aligned in nine bytes, which keeps "        1" from matching "
  // 10". One blank more, as in the five-blanks case, matches none of them.
  for (const Case& c : cases) {
    MeasureInfo info;
    ASSERT_EQ(ParseBytes(c.bytes, info), 0) << c.name;
    ExpectPeaks(info, c.peaks, c.name);
    EXPECT_EQ(info.durationSec.str(), c.durationSec) << c.name;
  }
}

TEST(ReportParserTest, LongLinesComeInPiecesOf1022Bytes) {
  // 1500 bytes before the line end: a piece of 1022 and one of 478 with the
  // line end, each compared with the keywords on its own.
  const std::string first = PadTo(Sj(u"試料重量 : "), 1022, 'w');
  // Starts exactly where the first piece ends, so its keyword stands at the start of a piece and
  // is recognised although it lies in the middle of a line.
  const std::string second = PadTo(Sj(u"測定時間 : 3600 秒"), 478);
  MeasureInfo info;
  ASSERT_EQ(ParseBytes(first + second + "\r\n", info), 0);
  // 試料重量 and " : " take 8 + 3 = 11 of the 1022 bytes; the other 1011 are the value.
  EXPECT_EQ(info.sampleWeight.str(), std::string(1022 - 11, 'w'));
  EXPECT_EQ(info.durationSec.str(), "3600");

  // A line of 4000 bytes holding no keyword, then a keyword line.
  ASSERT_EQ(ParseBytes(std::string(4000, 'x') + "\n" + Sj(u"試料重量 : 7 g\n"), info), 0);
  // The 4000 bytes come as three pieces of 1022 and one of 934 with the LF, and none of them may
  // swallow the line that follows.
  EXPECT_EQ(info.sampleWeight.str(), "7");
}

TEST(ReportParserTest, CrLfAtThePieceBoundaryReadsAsOneLineEnd) {
  // A CR LF pair counts as the one LF of a text-mode read, so a line of 1021
  // bytes and CR LF is a single piece even though the pair takes bytes 1022
  // and 1023; a line of exactly 1022 bytes leaves its line end as an empty
  // piece of its own, which in the peaks table is the head line.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> peaks;
  } cases[] = {
      {"title of 1021 bytes",
       PadTo(Sj(u"サーチドピーク"), 1021) + "\r\nhead\r\n        1   10.0\r\n        2   20.0\r\n", {"10.0", "20.0"}},
      {"peak line of 1021 bytes",
       Lines({Sj(u"サーチドピーク"), "head", PadTo("        1   10.0", 1021), "        2   20.0"}), {"10.0", "20.0"}},
      {"title of 1022 bytes",
       PadTo(Sj(u"サーチドピーク"), 1022) + "\r\n        1   10.0\r\n        2   20.0\r\n", {"10.0", "20.0"}},
      {"peak line of 1022 bytes ends the table",
       Lines({Sj(u"サーチドピーク"), "head", PadTo("        1   10.0", 1022), "        2   20.0"}), {"10.0"}},
      {"lone CR stays in the line",
       Lines({Sj(u"サーチドピーク"), "head", "        1   1\r0", "        2   2"}), {"1\r0", "2"}},
  };
  // With 1021 bytes the LF still fits as byte 1022. With 1022 it is left over: behind the title it
  // serves as the head line, so no "head" is needed there, and behind a peak line it matches no
  // number and ends the table. In "1\r0" the CR is third from the end of the piece, out of reach
  // of CutLineEnd.
  for (const Case& c : cases) {
    MeasureInfo info;
    ASSERT_EQ(ParseBytes(c.bytes, info), 0) << c.name;
    ExpectPeaks(info, c.peaks, c.name);
  }
}

TEST(ReportParserTest, ZeroBytesEndTheLineForTheParser) {
  MeasureInfo info;
  // The zero byte is added as a string of its own because a literal would end at it. It hides the
  // rest of its line, "00 秒", but reading goes on behind the LF, so the weight is still found.
  ASSERT_EQ(ParseBytes(Sj(u"測定時間 : 36") + std::string(1, '\0') + Sj(u"00 秒\n試料重量 : 5 g\n"), info), 0);
  EXPECT_EQ(info.durationSec.str(), "36");
  EXPECT_EQ(info.sampleWeight.str(), "5");
}

TEST(ReportParserTest, GarbageNeverBreaksTheParser) {
  // Random bytes salted with keywords and line ends; the sanitizer build
  // catches any access out of bounds.
  const std::string salt[] = {Sj(u"測定日時 : 2012"), Sj(u"ｾｼｳﾑ合計 : "), kCs137Row, Sj(u"サーチドピーク\r\n"),
                              "        1", "\r\n", "\n", "\r", std::string(1, '\0'), "\x81"};
  // A fixed seed gives the same bytes on every run, so a failing round can be repeated.
  std::mt19937 random(20120408);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    // 6000 bytes are more than five full pieces, which lets salted keywords fall across a piece
    // boundary.
    while (bytes.size() < 6000) {
      // About one draw in four adds a salt piece. Among them are a lone CR, a zero byte and \x81,
      // a lead byte that may end up without its second byte.
      if (random() % 4 == 0) {
        bytes += salt[random() % std::size(salt)];
      } else {
        bytes += static_cast<char>(random() % 256);
      }
    }
    MeasureInfo info;
    // Whatever the bytes hold, a file that could be read gives 0; the values themselves are not
    // compared.
    EXPECT_EQ(ParseBytes(bytes, info), 0);
  }
}
