/*
 * Checks the text of a result row and how rows reach the CSV files, mostly by comparing whole
 * files byte for byte. A MeasureInfo is filled, BuildResultRow turns it into a line, and
 * AppendResultRow or AppendSummaryRow puts that line into a file in a temporary folder, which is
 * then read back. Rows without quoted values are cut by SplitColumns; quoted ones go through
 * ReadCsvRecords or are compared as bytes. Failures are brought about by seams passed to the
 * append, by damaged summaries and by a lock held on the file. FullReport, kFullRow and kHeading
 * belong together: a changed column or sample value has to be followed in each of them.
 */
#include "output/result_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include "platform/codepage.h"
#include "platform/file_lock.h"
#include "platform/stop_request.h"
#include "test/csv_reader.h"
#include "test/temp_dir.h"

namespace {

// The heading as code page 932 bytes, written out here rather than converted,
// so that a conversion fault cannot hide in both the code and the test.
const std::string kHeading =
    "\x91\xAA\x92\xE8\x93\xFA,\x91\xAA\x92\xE8\x8E\x9E\x8D\x8F,\x91\xAA\x92\xE8No,\x8C\x9F\x91\xCC,"
    "\x91\x8D\x83Z\x83V\x83"
    "E\x83\x80\x97\xCA,Abs Err,\x83Z\x83\x93\x83T\x89\xB7\x93x,\x91\xAA\x92\xE8\x8E\x9E\x8A\xD4[\x95"
    "b],\x83}\x83\x8A\x83l\x83\x8A,\x8C\x9F\x91\xCC\x8F"
    "d\x97\xCA[g],"
    "<>,I-131[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,"
    "<>,Cs-137[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,"
    "<>,Cs-134[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,"
    "<>,K-40[Bq],Rel Err,Abs Err,<>,Stat Err,Peak,ATS\x83t\x83@\x83"
    "C\x83\x8B\x96\xBC,\x8C\x9F\x91\xCC\x96\xA7\x93x[g/ml],"
    "Srcd Peak1,Srcd Peak2,Srcd Peak3,Srcd Peak4,Srcd Peak5,Srcd Peak6,Srcd Peak7,Srcd Peak8,"
    "Srcd Peak9,Srcd Peak10,Srcd Peak11,Srcd Peak12\r\n"
    "--------\r\n";

// A report with every column filled, and the row it must give.
MeasureInfo FullReport() {
  // The values are chosen so that conversions show in the row: the total "1.2" has no unit of its
  // own and becomes 1200 through the k of its error "0.3k", which itself becomes 300.
  MeasureInfo info;
  info.date = 20120408;
  info.time = 93005;
  info.measureNo.Assign("N-0012");
  info.sampleInfo.Assign("\x93\x79_A");  // 土_A
  info.cesiumTotal.Assign("1.2");
  info.cesiumTotalErr.Assign("0.3k");
  info.durationSec.Assign("600");
  info.container.Assign("Marinelli_1l");
  info.sampleWeight.Assign("1234.5");
  info.spectrumName.Assign("N-0012.ats");
  // One line per nuclide in NuclideIndex's order (I-131, Cs-137, Cs-134, K-40), its texts in the
  // order of the columns: mark, activity, relative error, absolute error, stat mark, stat error,
  // peak. The loop below assigns them by position, so swapping two entries here changes what the
  // row must hold.
  const char* rows[kNuclideCount][7] = {
      {"<", "3m", "12.5", "0.2k", "<", "1.1", "364.5"},
      {"", "1.23k", "5", "-0.3k", "", "2", "661.7"},
      {">", "-", "-", "-", "", "", ""},
      {"", "0.5M", "7", "1.2345k", ">", "3", "1460.8"},
  };
  for (int n = 0; n < kNuclideCount; ++n) {
    NuclideResult& r = info.nuclides[n];
    r.activityMark.Assign(rows[n][0]);
    r.activity.Assign(rows[n][1]);
    r.relErr.Assign(rows[n][2]);
    r.absErr.Assign(rows[n][3]);
    r.statMark.Assign(rows[n][4]);
    r.statErr.Assign(rows[n][5]);
    r.peak.Assign(rows[n][6]);
  }
  // Each peak gets a different number, 100 to 111, so a swapped or missing peak column shows in
  // the comparison.
  for (int p = 0; p < kSearchedPeakCount; ++p) info.searchedPeaks[p].Assign(std::to_string(100 + p));
  return info;
}

// Worked values: "3m" is mega in either case and gives 3000000; "1.2345k" is 1234.5, cut toward
// zero to 1234; the density is 1234.5 g over the 1000 ml of Marinelli_1l, written with six
// decimals as 1.234500. A lone "-" has no unit letter and stays.
const std::string kFullRow =
    "2012/04/08,09:30:05,N-0012,\x93\x79_A,1200,300,25.3,600,Marinelli_1l,1234.5,"
    "<,3000000,12.5,200,<,1.1,364.5,"
    ",1230,5,-300,,2,661.7,"
    ">,-,-,-,,,,"
    ",500000,7,1234,>,3,1460.8,"
    "N-0012.ats,1.234500,"
    "100,101,102,103,104,105,106,107,108,109,110,111\r\n";

// Cuts at each comma and knows nothing of quotes, so it suits only rows whose values hold no
// comma. Rows with quoted values need ReadCsvRecords.
std::vector<std::string> SplitColumns(std::string row) {
  if (row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0) row.resize(row.size() - 2);
  std::vector<std::string> columns;
  size_t start = 0;
  for (;;) {
    size_t comma = row.find(',', start);
    // For the last column comma is npos, and npos - start is a count longer than what is left;
    // substr then stops at the end of the row.
    columns.push_back(row.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return columns;
}

}  // namespace

TEST(ResultCsvTest, NewFileGetsHeadingSeparatorAndRow) {
  TempDir dir;
  const std::string path = dir / "r.csv";
  AppendResultRow(path.c_str(), BuildResultRow(FullReport(), "25.3"));
  EXPECT_EQ(ReadFileBytes(path), kHeading + kFullRow);
}

TEST(ResultCsvTest, ExistingFileGetsOnlyTheRow) {
  TempDir dir;
  const std::string path = dir / "r.csv";
  // The earlier content is deliberately not a heading of ours: AppendResultRow adds the row to a
  // file with content without judging it. Only AppendSummaryRow looks at what is there.
  WriteFileBytes(path, "earlier\r\n");
  AppendResultRow(path.c_str(), BuildResultRow(FullReport(), "25.3"));
  AppendResultRow(path.c_str(), BuildResultRow(FullReport(), "25.3"));
  EXPECT_EQ(ReadFileBytes(path), "earlier\r\n" + kFullRow + kFullRow);
}

TEST(ResultCsvTest, EmptyReportKeepsAllCommas) {
  TempDir dir;
  const std::string path = dir / "r.csv";
  // A default report has date 0 and time 0, which padding turns into 0000/00/00 and 00:00:00. The
  // "-" passed here is the temperature, column 7; the later "-" is the density, column 40. The 28
  // commas between them stand for seven columns for each of four nuclides.
  AppendResultRow(path.c_str(), BuildResultRow(MeasureInfo(), "-"));
  // 52 columns: date, time, then empty texts; the density of no container is "-".
  const std::string row = "0000/00/00,00:00:00,,,,,-,,,," + std::string(28, ',') + ",-" + std::string(12, ',') + "\r\n";
  EXPECT_EQ(ReadFileBytes(path), kHeading + row);
  EXPECT_EQ(SplitColumns(row).size(), 52u);
}

TEST(ResultCsvTest, UnwritablePlacesAreSkippedSilently) {
  TempDir dir;
  const std::string missingFolder = dir / "missing/r.csv";
  // The missing folder must not be created to make room for the row.
  AppendResultRow(missingFolder.c_str(), BuildResultRow(FullReport(), "-"));
  EXPECT_FALSE(FileExists(missingFolder));
  // A folder where the file should be: neither created nor appended to.
  std::filesystem::create_directory(dir / "taken.csv");
  AppendResultRow((dir / "taken.csv").c_str(), BuildResultRow(FullReport(), "-"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.csv"));
}

namespace {

// A disk that fills after a given number of bytes of the next write, or a
// file that cannot be opened for writing.
class FaultySeam : public AppendSeam {
 public:
  FaultySeam(bool mayOpen, int64_t bytesBeforeFailure) : m_mayOpen(mayOpen), m_bytes(bytesBeforeFailure) {}
  bool MayOpen() override { return m_mayOpen; }
  // A negative m_bytes means no limit, as the cases that fail at opening use it. Otherwise the
  // answer is capped at size, so a limit larger than the write lets the whole write through.
  int64_t BytesBeforeFailure(int64_t size) override { return m_bytes < 0 ? size : std::min(m_bytes, size); }

 private:
  bool m_mayOpen;
  int64_t m_bytes;
};

}  // namespace

// Each case appends twice to the same path: first with the fault, which must leave the file as it
// was, then without it, which must succeed. The second append shows that the failure left nothing
// behind that would spoil the next row. The limits are placed inside the heading, inside the row,
// just before the row's CR LF and one byte before the end.
TEST(ResultCsvTest, RowsAreWrittenAllOrNothing) {
  const std::string earlier = kHeading + "2012/04/01,row one\r\n";
  struct Case {
    const char* name;
    const char* existing;  // null: no file yet
    bool mayOpen;
    int64_t bytesBeforeFailure;
  } cases[] = {
      {"new file, disk full at once", nullptr, true, 0},
      {"new file, disk full inside the heading", nullptr, true, 100},
      {"new file, disk full one byte short", nullptr, true, static_cast<int64_t>((kHeading + kFullRow).size()) - 1},
      {"existing file, disk full at once", "earlier", true, 0},
      {"existing file, disk full inside the row", "earlier", true, 40},
      {"existing file, disk full before the line end", "earlier", true, static_cast<int64_t>(kFullRow.size()) - 2},
      {"empty file, disk full inside the heading", "", true, 10},
      {"read-only file", "earlier", false, -1},
      {"read-only folder", nullptr, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "_201204_summary.csv";
    // "earlier" is only a label for the heading with one row; a missing file and an empty one both
    // count as no content. Whether the file existed is kept in c.existing, since before alone
    // cannot tell these two apart.
    const std::string before = c.existing == nullptr ? "" : std::string(c.existing) == "earlier" ? earlier : "";
    if (c.existing != nullptr) WriteFileBytes(path, before);
    FaultySeam fault(c.mayOpen, c.bytesBeforeFailure);

    EXPECT_EQ(AppendResultRow(path.c_str(), BuildResultRow(FullReport(), "25.3"), &fault), -1);
    // The file is as it was: no half row, no heading without its row.
    EXPECT_EQ(FileExists(path), c.existing != nullptr);
    if (c.existing != nullptr) {
      EXPECT_EQ(ReadFileBytes(path), before);
    }

    // Once there is room again, the next row starts on a line of its own and
    // a file without content gets its heading.
    EXPECT_EQ(AppendResultRow(path.c_str(), BuildResultRow(FullReport(), "25.3")), 0);
    // An empty file is treated as a new one and gets the heading; a file with content gets the row
    // alone.
    EXPECT_EQ(ReadFileBytes(path), (before.empty() ? kHeading : before) + kFullRow);
  }
}

// Each case fills a few fields and names the columns that must follow, counted from 1. A nuclide's
// columns start at 11 + 7 * n, so the absolute error of Cs-134 (n = 2) is 11 + 14 + 3 = 28, and
// K-40 takes 32 to 38. The total's error and a nuclide's error differ on purpose: "-0.3k" becomes
// "-" in column 6 but -300 in column 28, while the k still multiplies the total.
TEST(ResultCsvTest, ColumnRules) {
  struct Case {
    const char* name;
    std::function<void(MeasureInfo&)> fill;
    std::vector<std::pair<int, std::string>> columns;  // 1-based column, expected text
  };
  const Case cases[] = {
      {"date and time padded", [](MeasureInfo& m) { m.date = 20120408; m.time = 93005; },
       {{1, "2012/04/08"}, {2, "09:30:05"}}},
      {"midnight", [](MeasureInfo& m) { m.date = 20121231; m.time = 0; }, {{1, "2012/12/31"}, {2, "00:00:00"}}},
      {"total takes the error's unit",
       [](MeasureInfo& m) { m.cesiumTotal.Assign("1.2"); m.cesiumTotalErr.Assign("0.3k"); },
       {{5, "1200"}, {6, "300"}}},
      {"unit on the total itself is not read",
       [](MeasureInfo& m) { m.cesiumTotal.Assign("1.2k"); m.cesiumTotalErr.Assign("0.3"); },
       {{5, "1.2k"}, {6, "0.3"}}},
      {"total minus", [](MeasureInfo& m) { m.cesiumTotal.Assign("-"); m.cesiumTotalErr.Assign("0.3k"); },
       {{5, "-"}, {6, "300"}}},
      {"error minus", [](MeasureInfo& m) { m.cesiumTotal.Assign("12"); m.cesiumTotalErr.Assign("-"); },
       {{5, "12"}, {6, "-"}}},
      {"negative error with unit", [](MeasureInfo& m) { m.cesiumTotal.Assign("1.5"); m.cesiumTotalErr.Assign("-0.3k"); },
       {{5, "1500"}, {6, "-"}}},
      {"nuclide absErr keeps its sign", [](MeasureInfo& m) { m.nuclides[kCs134].absErr.Assign("-0.3k"); },
       {{28, "-300"}}},
      {"nuclide columns in order",
       [](MeasureInfo& m) {
         // "3G" goes beyond 32 bits, and the relative error "1t" checks the largest unit. The stat
         // error "2k" must stay "2k": its column is written without taking the unit letter in.
         NuclideResult& k = m.nuclides[kK40];
         k.activityMark.Assign("<"); k.activity.Assign("3G"); k.relErr.Assign("1t");
         k.absErr.Assign("12.5"); k.statMark.Assign(">"); k.statErr.Assign("2k"); k.peak.Assign("1460.8");
       },
       {{32, "<"}, {33, "3000000000"}, {34, "1000000000000"}, {35, "12.5"}, {36, ">"}, {37, "2k"}, {38, "1460.8"}}},
      {"temperature and plain texts",
       [](MeasureInfo& m) { m.durationSec.Assign("3600"); m.sampleWeight.Assign("250"); m.spectrumName.Assign("a.ats"); },
       {{7, "T"}, {8, "3600"}, {10, "250"}, {39, "a.ats"}}},
      {"density 0.5l", [](MeasureInfo& m) { m.container.Assign("0.5l"); m.sampleWeight.Assign("250"); },
       {{9, "0.5l"}, {40, "0.500000"}}},
      {"density of an unreadable weight", [](MeasureInfo& m) { m.container.Assign("0.1l"); m.sampleWeight.Assign("abc"); },
       {{40, "0.000000"}}},
      {"density of a lone minus sign reads 0",
       [](MeasureInfo& m) { m.container.Assign("Marinelli_1l"); m.sampleWeight.Assign("-"); }, {{40, "0.000000"}}},
      {"density of a lone plus sign reads 0", [](MeasureInfo& m) { m.container.Assign("0.5l"); m.sampleWeight.Assign("+"); },
       {{40, "0.000000"}}},
      {"density 1l has no volume", [](MeasureInfo& m) { m.container.Assign("1l"); m.sampleWeight.Assign("250"); },
       {{40, "-"}}},
      {"density compares case", [](MeasureInfo& m) { m.container.Assign("marinelli_1l"); m.sampleWeight.Assign("250"); },
       {{40, "-"}}},
      {"searched peaks last", [](MeasureInfo& m) { m.searchedPeaks[0].Assign("80.9"); m.searchedPeaks[11].Assign("2614"); },
       {{41, "80.9"}, {52, "2614"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "r.csv";
    MeasureInfo info;
    c.fill(info);
    AppendResultRow(path.c_str(), BuildResultRow(info, "T"));
    const std::string bytes = ReadFileBytes(path);
    // Stops the case when the heading differs, because the substr below cuts the row off by the
    // heading's length and would throw on a shorter file.
    ASSERT_EQ(bytes.compare(0, kHeading.size(), kHeading), 0);
    const auto columns = SplitColumns(bytes.substr(kHeading.size()));
    // The loop below indexes by column number, so a row with too few columns has to end the case
    // here.
    ASSERT_EQ(columns.size(), 52u);
    for (const auto& [column, text] : c.columns) EXPECT_EQ(columns[column - 1], text) << "column " << column;
  }
}

// The factor is reported even when the text comes back unchanged: "1e10T" would be 1e22, beyond
// the limit of 2^63 (about 9.2e18), so the text stays and the multiplier is still 1000000000000. A
// unit letter with no readable number before it gives 0. "-0.0001k" is -0.1, cut to zero and
// written as "0" because it passes through an integer.
TEST(ResultCsvTest, ExpandUnitSuffix) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
    int64_t multiplier;
  };
  const Case cases[] = {
      {"kilo", "1.23k", "1230", 1000},
      {"mega in lower case", "3m", "3000000", 1000000},
      {"mega", "0.5M", "500000", 1000000},
      {"cut toward zero", "1.2345k", "1234", 1000},
      {"negative cut toward zero", "-1.2345K", "-1234", 1000},
      {"beyond 32 bits", "3G", "3000000000", 1000000000},
      {"tera", "2.5t", "2500000000000", 1000000000000},
      {"no unit", "12", "12", 1},
      {"no unit, decimals", "1.5", "1.5", 1},
      {"minus alone", "-", "-", 1},
      {"empty", "", "", 1},
      {"letter alone", "k", "0", 1000},
      {"unreadable number", "abck", "0", 1000},
      {"blanks before", "  2k", "2000", 1000},
      {"tiny negative gives no minus zero", "-0.0001k", "0", 1000},
      {"exponent", "1e3k", "1000000", 1000},
      // Values that are no 64-bit integer stay as written rather than turning
      // into an arbitrary number.
      {"beyond 64 bits", "1e10T", "1e10T", 1000000000000},
      {"not a number", "nank", "nank", 1000},
      // 83 6B is one double-byte character whose second byte reads as 'k'.
      {"double-byte character at the end", "1\x83\x6B", "1\x83\x6B", 1},
      // ﾃ (C3) is a character of one byte, so the k behind it is a unit letter.
      {"unit letter behind half-width katakana", "\xC3k", "0", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -7 is no factor the function can give, so a multiplier that was never set shows up as a
    // mismatch.
    int64_t multiplier = -7;
    EXPECT_EQ(ExpandUnitSuffix(c.text, &multiplier), c.expected);
    EXPECT_EQ(multiplier, c.multiplier);
  }
}

// 1e300 times 1000 does not fit a 64-bit integer, so the total keeps its digits and takes the k of
// its error, which keeps the value right. The error itself fits and is written as 2000.
TEST(ResultCsvTest, TotalBeyondAnyWholeNumberKeepsItsUnit) {
  TempDir dir;
  const std::string path = dir / "r.csv";
  MeasureInfo info;
  info.cesiumTotal.Assign("1e300");
  info.cesiumTotalErr.Assign("2k");
  AppendResultRow(path.c_str(), BuildResultRow(info, "-"));
  const auto columns = SplitColumns(ReadFileBytes(path).substr(kHeading.size()));
  EXPECT_EQ(columns[4], "1e300k");
  EXPECT_EQ(columns[5], "2000");
}

TEST(ResultCsvTest, SummaryFilePerFolderAndMonth) {
  TempDir dir;
  std::filesystem::create_directory(dir / "other");
  // The folder has to end with its separator, since SummaryCSVPath puts "_yyyymm_summary.csv"
  // directly behind it.
  const std::string folder = dir.folder();
  const std::string other = dir.folder() + "other/";
  struct Report {
    std::string folder;
    int32_t date;
    const char* measureNo;
  };
  // The month is the date divided by 100, so 20120408 and 20120430 both go to 201204. A report of
  // May stands between the two April ones to show that rows find their own file and keep the order
  // of arrival. Date 0 gets a file of its own, month 000000.
  const Report reports[] = {
      {folder, 20120408, "A1"}, {folder, 20120501, "B1"}, {folder, 20120430, "A2"},
      {other, 20120415, "C1"},  {folder, 0, "Z1"},
  };
  for (const Report& r : reports) {
    MeasureInfo info;
    info.date = r.date;
    info.measureNo.Assign(r.measureNo);
    AppendResultRow(SummaryCSVPath(r.folder.c_str(), info.date).c_str(), BuildResultRow(info, "-"));
  }
  // The row of a report with only a date and a number: the other texts are empty, the temperature
  // is "-" and so is the density, as there is no container.
  auto rowOf = [](const char* date, const char* no) {
    return std::string(date) + ",00:00:00," + no + ",,,,-,,,," + std::string(28, ',') + ",-" +
           std::string(12, ',') + "\r\n";
  };
  EXPECT_EQ(ReadFileBytes(folder + "_201204_summary.csv"),
            kHeading + rowOf("2012/04/08", "A1") + rowOf("2012/04/30", "A2"));
  EXPECT_EQ(ReadFileBytes(folder + "_201205_summary.csv"), kHeading + rowOf("2012/05/01", "B1"));
  EXPECT_EQ(ReadFileBytes(other + "_201204_summary.csv"), kHeading + rowOf("2012/04/15", "C1"));
  EXPECT_EQ(ReadFileBytes(folder + "_000000_summary.csv"), kHeading + rowOf("0000/00/00", "Z1"));
}

TEST(ResultCsvTest, SummaryPathTooLongIsSkipped) {
  TempDir dir;
  const std::string folder = dir.folder() + std::string(1024, 'f') + "/";
  // The path is built in 1024 bytes including the closing zero, and a longer one gives an empty
  // string rather than a cut name, which could be the name of another file.
  EXPECT_EQ(SummaryCSVPath(folder.c_str(), FullReport().date), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ResultCsvTest, SummaryPaths) {
  // The folder may end in either kind of slash, and the ending is compared without regard to case.
  for (const char* summary : {"_201204_summary.csv", "/r/_000000_summary.csv", "C:\\r\\_201204_SUMMARY.CSV"})
    EXPECT_TRUE(IsSummaryPath(summary)) << summary;
  // In turn: not a summary's ending, no month, no leading underscore, a letter in the month, and a
  // summary's name on a folder, where only the last part of the path counts.
  for (const char* other :
       {"357.csv", "/r/_summary.csv", "/r/201204_summary.csv", "/r/_2012a4_summary.csv", "/_201204_summary.csv/x.csv"})
    EXPECT_FALSE(IsSummaryPath(other)) << other;
}

// A value that holds a comma or a double quote is quoted (RFC 4180), so a
// standard reader gets it back whole, in its own column, in every kind of
// value the writer takes as it is; the other columns keep their bytes.
TEST(ResultCsvTest, CommasAndQuotesAreQuotedInEveryValue) {
  using Fill = std::function<void(MeasureInfo&, const std::string&)>;
  // Makes a filler for one text of nuclide n, so that the table below can name the field as a
  // member pointer.
  auto nuclide = [](int n, FixedText<256> NuclideResult::*field) -> Fill {
    return [n, field](MeasureInfo& m, const std::string& v) { (m.nuclides[n].*field).Assign(v); };
  };
  // The texts of MeasureInfo need not share one size, so N is deduced from the member pointer
  // passed in.
  auto record = []<size_t N>(FixedText<N> MeasureInfo::*field) -> Fill {
    return [field](MeasureInfo& m, const std::string& v) { (m.*field).Assign(v); };
  };
  struct Case {
    const char* name;
    int column;  // 1-based
    Fill fill;
    std::string value;
  };
  // Values in columns that take a unit letter in must not end in k, m, g or t, and the caesium
  // values must not begin with a minus; otherwise the writer would convert them and they could not
  // come back as they were. The temperature has no filler because it is an argument of
  // BuildResultRow, not a field of the report.
  const Case cases[] = {
      {"measurement number", 3, record(&MeasureInfo::measureNo), "12,3"},
      {"sample", 4, record(&MeasureInfo::sampleInfo), "\xC3\xBD\xC4,\"12\""},  // ﾃｽﾄ,"12"
      {"caesium total", 5, record(&MeasureInfo::cesiumTotal), "1,2"},
      {"caesium error", 6, record(&MeasureInfo::cesiumTotalErr), "0,3"},
      {"temperature", 7, nullptr, "25,3"},
      {"duration", 8, record(&MeasureInfo::durationSec), "3,600"},
      {"container", 9, record(&MeasureInfo::container), "U8 \"small\""},
      {"weight", 10, record(&MeasureInfo::sampleWeight), "1,012.5"},
      {"activity mark", 11, nuclide(kI131, &NuclideResult::activityMark), ","},
      {"activity", 19, nuclide(kCs137, &NuclideResult::activity), "1,23"},
      {"relative error", 27, nuclide(kCs134, &NuclideResult::relErr), "\""},
      {"absolute error", 35, nuclide(kK40, &NuclideResult::absErr), "\"\","},
      {"stat mark", 15, nuclide(kI131, &NuclideResult::statMark), "<,"},
      {"stat error", 23, nuclide(kCs137, &NuclideResult::statErr), "12,5%"},
      {"peak", 38, nuclide(kK40, &NuclideResult::peak), "1,460.8"},
      {"spectrum name", 39, record(&MeasureInfo::spectrumName), "S,1.ats"},
      // ソ 83 5C, ポ 83 7C: two-byte characters around the quote and comma.
      {"first searched peak", 41, [](MeasureInfo& m, const std::string& v) { m.searchedPeaks[0].Assign(v); },
       "\x83\x5C\",\x83\x7C"},
      {"last searched peak", 52, [](MeasureInfo& m, const std::string& v) { m.searchedPeaks[11].Assign(v); },
       "2614,\"5\""},
  };
  TempDir dir;
  const std::string basePath = dir / "base.csv";
  // The base row differs from each case's row in one column only. Comparing whole records
  // therefore also catches a comma that leaked out of its quotes and moved the columns behind it.
  AppendResultRow(basePath.c_str(), BuildResultRow(MeasureInfo(), "T"));
  const auto base = ReadCsvRecords(ReadFileBytes(basePath));
  ASSERT_TRUE(base);
  // Three records: the heading, the separator line and the row.
  ASSERT_EQ(base->size(), 3u);
  ASSERT_EQ((*base)[0].size(), 52u);  // the heading
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".csv");
    MeasureInfo info;
    if (c.fill) c.fill(info, c.value);
    // An empty filler marks the temperature case: there the value is passed as the temperature,
    // and elsewhere it is the base row's "T".
    AppendResultRow(path.c_str(), BuildResultRow(info, c.fill ? "T" : c.value.c_str()));
    const auto records = ReadCsvRecords(ReadFileBytes(path));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    CsvRecord expected = (*base)[2];
    expected[c.column - 1] = c.value;
    EXPECT_EQ((*records)[2], expected);
  }
}

// Compares the written bytes themselves, so a quoting mistake that the reader in the test folder
// would forgive still fails. For example, "x" with its own quotes becomes three quotes, x, three
// quotes: each inner quote doubled, plus the pair around the value.
TEST(ResultCsvTest, QuotedValueBytes) {
  struct Case {
    const char* name;
    const char* value;
    const char* written;
  } cases[] = {
      {"comma", "a,b", "\"a,b\""},
      {"quote doubled", "a\"b", "\"a\"\"b\""},
      {"quotes at both ends", "\"x\"", "\"\"\"x\"\"\""},
      {"comma and quote", ",\"", "\",\"\"\""},
      {"half-width katakana then comma", "\xC3\xBD\xC4,12", "\"\xC3\xBD\xC4,12\""},
      {"second bytes that read as '\\' and '|' stay bare", "\x83\x5C\x83\x7C", "\x83\x5C\x83\x7C"},
      {"blanks and semicolons stay bare", "a b;c", "a b;c"},
      {"empty stays empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "r.csv";
    MeasureInfo info;
    info.measureNo.Assign(c.value);
    AppendResultRow(path.c_str(), BuildResultRow(info, "-"));
    // The value stands in column 3, the measurement number, and the rest is the row of an empty
    // report.
    const std::string row = "0000/00/00,00:00:00," + std::string(c.written) + ",,,,-,,,," + std::string(28, ',') +
                            ",-" + std::string(12, ',') + "\r\n";
    EXPECT_EQ(ReadFileBytes(path), kHeading + row);
  }
}

// The quoting tests rely on this reader, so it has to be strict. It refuses a quote inside a bare
// value, text behind a closing quote, a quote left open, a lone CR or LF, and a last line without
// CR LF.
TEST(ResultCsvTest, CsvReaderRefusesMalformedText) {
  for (const char* bad : {"a\"b\r\n", "\"a\"b\r\n", "\"a\r\n", "a\r", "a\nb\r\n", "a,b", "a,"})
    EXPECT_FALSE(ReadCsvRecords(bad)) << bad;
  // Inside quotes a doubled quote reads as one and a CR LF belongs to the value; the comma before
  // the line end opens one more, empty, column.
  EXPECT_EQ(ReadCsvRecords("\"a,\"\"\r\nb\",\r\n").value(), (std::vector<CsvRecord>{{"a,\"\r\nb", ""}}));
}

// A summary is appended to only when it is ours in shape; anything else is
// left byte for byte as it was, and the refusal says why.
TEST(ResultCsvTest, TheSummaryIsAppendedToOnlyWhenItIsOurs) {
  // The row holds no quotes, so plain counting of commas in the cut-short case agrees with the
  // count the refusal message gives. The heading followed by the separator line alone is accepted,
  // although that last line is no row of 52 columns.
  const std::string row = BuildResultRow(FullReport(), "21.5");
  const std::string ours = kHeading + row;
  const std::string rowNoEnd = row.substr(0, row.size() - 2);
  struct Case {
    const char* name;
    std::string before;
    int result;
    std::string after;  // "" = unchanged
    std::string why;
  } cases[] = {
      {"ours", ours, 0, ours + row, ""},
      {"only the heading", kHeading, 0, kHeading + row, ""},
      {"a last row without CR LF gets it in the same write", kHeading + rowNoEnd, 0, ours + row, ""},
      {"saved again as UTF-8 with a byte order mark", "\xEF\xBB\xBF" + ours, kAppendRefused, "",
       "it starts with a UTF-8 byte order mark"},
      {"another program's CSV under the name", "a,b,c\r\n1,2,3\r\n", kAppendRefused, "",
       "its first line is not this program's heading"},
      {"a later version's summary, with a column more", ResultCsvHeading() + ",Later\r\n--------\r\n",
       kAppendRefused, "", "its heading has more columns than this version writes (a later version's summary)"},
      {"a heading that only begins as ours", ResultCsvHeading() + "X\r\n--------\r\n", kAppendRefused, "",
       "its first line is not this program's heading"},
      {"a last row of 3 columns", kHeading + "1,2,3\r\n", kAppendRefused, "", "its last row has 3 columns, not 52"},
      {"a last row cut short", kHeading + row.substr(0, 40), kAppendRefused, "",
       "its last row has " + std::to_string(1 + std::count(row.begin(), row.begin() + 40, ',')) +
           " columns, not 52"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.folder() + "_201204_summary.csv";
    // The cases share one path, so each must first replace what the case before it left there.
    WriteFileBytes(path, c.before);
    std::string why;
    int64_t offset = -1;
    EXPECT_EQ(AppendSummaryRow(path.c_str(), row, why, nullptr, [&](int64_t at) { offset = at; }), c.result);
    // On success the reason must be empty, and on a refusal it must match word for word.
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(ReadFileBytes(path), c.after.empty() ? c.before : c.after);
    if (c.result == 0) {
      // The offset is where the row itself begins, behind a CR LF added in the same write. For the
      // last row without its line end it is the old size plus 2.
      EXPECT_EQ(offset, static_cast<int64_t>(c.after.size() - row.size()));
    }
  }
}

// A summary of one row that another program holds locked.
struct LockedSummary {
  // The order of the members matters: path is built from dir, so dir must come first. Members are
  // destroyed in reverse, so the lock object goes before the folder does.
  TempDir dir;
  std::string path = dir.folder() + "_201204_summary.csv";
  std::string row = BuildResultRow(FullReport(), "21.5");
  FileLock other;
  // Starts as a failure, so a test that checks held goes on only when the constructor really got
  // the lock.
  FileLockResult held = FileLockResult::kFailed;
  LockedSummary() {
    WriteFileBytes(path, kHeading + row);
    held = other.Lock(Utf8ToUtf16(path).value(), false);
  }
};

// Another program's lock on the summary is waited for with a bound, not for
// ever; the file is left as it was.
TEST(ResultCsvTest, ALockHeldElsewhereIsWaitedForWithABound) {
  class ShortWait : public AppendSeam {
   public:
    // Replaces the usual wait, so that the test takes about a tenth of a second.
    std::chrono::milliseconds LockWait() override { return std::chrono::milliseconds(100); }
  } seam;
  LockedSummary locked;
  const std::string& path = locked.path;
  const std::string& row = locked.row;
  // Without the lock the append would simply succeed, and the test would say nothing about
  // waiting.
  ASSERT_EQ(locked.held, FileLockResult::kLocked);
  std::string why;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(AppendSummaryRow(path.c_str(), row, why, &seam), kAppendBusy);
  // Reaching the bound shows that the append did wait and did not give up at the first try. The
  // steady clock is used because a change of the system time does not move it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_EQ(ReadFileBytes(path), kHeading + row);
  locked.other.Unlock();
  // The same call succeeds once the lock is gone, so being busy leaves nothing behind that blocks
  // a later try.
  EXPECT_EQ(AppendSummaryRow(path.c_str(), row, why, &seam), 0);
}

#ifndef _WIN32
// Ctrl-C or SIGTERM ends the wait for a lock held elsewhere at once, not after
// its 30 s: the report fails and the file stays as it was.
TEST(ResultCsvTest, AStopRequestEndsTheWaitForALock) {
  LockedSummary locked;
  const std::string& path = locked.path;
  const std::string& row = locked.row;
  ASSERT_EQ(locked.held, FileLockResult::kLocked);
  // Has to come before the thread starts: by default SIGTERM ends the process, and with it the
  // whole test run.
  WatchStopRequests();
  std::thread stopper([] {
    // Gives the append below time to reach its wait, so that the signal interrupts a wait already
    // under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  std::string why;
  const auto started = std::chrono::steady_clock::now();
  // No seam is passed, so the full wait applies and only the signal can end it early.
  EXPECT_EQ(AppendSummaryRow(path.c_str(), row, why), kAppendBusy);
  // 20 s lies well below the 30 s wait yet leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // Joined before the watch ends, so the signal cannot be sent after SIGTERM has its default
  // effect again.
  stopper.join();
  UnwatchStopRequests();
  EXPECT_EQ(ReadFileBytes(path), kHeading + row);
}
#endif
