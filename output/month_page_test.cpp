#include "output/month_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "test/html_page.h"
#include "test/temp_dir.h"

namespace {

std::string Cp932(const std::string& utf8) { return Utf16ToCp932(Utf8ToUtf16(utf8).value()).value(); }

// The heading and separator exactly as the summary writer makes them.
std::string Heading() {
  TempDir dir;
  MeasureInfo info;
  AppendResultRow((dir / "h.csv").c_str(), BuildResultRow(info, "-"));
  const std::string bytes = ReadFileBytes(dir / "h.csv");
  const size_t second = bytes.find("\r\n", bytes.find("\r\n") + 2);
  return bytes.substr(0, second + 2);
}

struct RowSpec {
  std::string date, time, no, sample, total, err;
  std::string cs137Mark, cs137, cs134Mark, cs134;
  std::string spectrum;
  std::string temperature = "23.5";  // "-": processed with pairing off
  std::string weight = "1012.5";     // 検体重量[g]
  std::string density = "1.012500";
};

// One 52-column row (UTF-8) of the summary layout.
std::string Row(const RowSpec& r) {
  return r.date + "," + r.time + "," + r.no + "," + r.sample + "," + r.total + "," + r.err +
         "," + r.temperature + ",600,Marinelli_1l," + r.weight + "," + ",0.52,20.0,0.10,,-,Y," + r.cs137Mark + "," + r.cs137 +
         ",25.0,310,< ,12.5,X," + r.cs134Mark + "," + r.cs134 + ",31.0,300,< ,15.0,X," + ",410,5.2,21,,2.0,Y," +
         r.spectrum + "," + r.density + ",80.1,295.2,351.9,604.7,661.7,795.9,1460.8,,,,,";
}

std::string Summary(const std::vector<std::string>& utf8Rows) {
  std::string bytes = Heading();
  for (const std::string& row : utf8Rows) bytes += Cp932(row) + "\r\n";
  return bytes;
}

std::vector<std::string> Texts(const std::vector<const GumboNode*>& nodes) {
  std::vector<std::string> texts;
  for (const GumboNode* n : nodes) texts.push_back(HtmlPage::Text(n));
  return texts;
}

// The rows of the table: one vector of cell texts a row.
std::vector<std::vector<std::string>> TableRows(const HtmlPage& page) {
  std::vector<std::vector<std::string>> rows;
  const GumboNode* table = page.ById("rows");
  for (const GumboNode* tbody : HtmlPage::ByTag(table, GUMBO_TAG_TBODY)) {
    for (const GumboNode* tr : HtmlPage::ByTag(tbody, GUMBO_TAG_TR)) rows.push_back(Texts(HtmlPage::ByTag(tr, GUMBO_TAG_TD)));
  }
  return rows;
}

std::vector<std::string> AttentionItems(const HtmlPage& page, const std::string& group) {
  return Texts(HtmlPage::ByTag(page.ById(group), GUMBO_TAG_LI));
}

std::string Href(const GumboNode* cell) {
  auto links = HtmlPage::ByTag(cell, GUMBO_TAG_A);
  if (links.empty()) return std::string();
  return HtmlPage::Attribute(links.front(), "href");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

MonthPage Build(const TempDir& dir, int month, const std::string& logPath = "") {
  MonthPageSettings settings;
  settings.folder = dir.folder();
  settings.month = month;
  settings.logPath = logPath;
  MonthPage page;
  EXPECT_EQ(BuildMonthPage(settings, page), 0);
  return page;
}

// A folder as the processing leaves it in April and May, with one report
// whose date could not be read, one left unprocessed after a failure in the
// last run, and one processed under its own name.
class MonthPageFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir / "_201204_summary.csv",
                   Summary({
                       Row({"2012/04/09", "09:00:00", "ＡＢ_120409-02", "牛乳　ﾛｯﾄ 7", "-", "-", "", "12.4", "", "3.05",
                            "spec_0409_morning.ats"}),
                       Row({"2012/04/08", "10:20:30", "120408-01", "土壌_A地点", "1230", "450", "< ", "1230", "< ",
                            "980", "S20120408_102030.ats"}),
                       Row({"2012/04/08", "13:45:01", "120408-01", "土壌_B地点", "15.5", "1.1", "", "12.4", "", "3.05",
                            "S20120408_134501.ats"}),
                       Row({"2012/04/20", "08:00:00", "120420-01", "牛乳_2", "8.0", "0.9", "", "5.0", "", "3.0", ""}),
                   }));
    WriteFileBytes(dir / "_201205_summary.csv",
                   Summary({Row({"2012/05/10", "14:00:00", "120510-01", "土壌_C", "20", "2", "", "15", "", "5",
                                 "S20120510_140000.ats"})}));
    WriteFileBytes(dir / "_000000_summary.csv",
                   Summary({Row({"0000/00/00", "00:00:00", "X-1", "不明", "1", "1", "", "1", "", "1", "x.ats"})}));
    for (const char* name : {"120408-01.pdf", "120408-01.ats", "120408-01_1.pdf", "120408-01_1.ats",
                             "AB_120409-02.pdf", "120510-01.pdf", "120510-01.ats", "X-1.pdf", "X-1.ats",
                             "report_e.pdf", "report_kept.pdf", "report_kept.ats", "notes.txt"}) {
      WriteFileBytes(dir / name, "x");
    }
    // The month before the last run: its report processed in April (a
    // processing started before the dates shown), and the last run's failure.
    WriteFileBytes(log / "log.txt",
                   Cp932("20120421_00090000,OnDropFiles() In.,0\r\n"
                         "20120421_00090001,DoProcess() In : " + dir.folder() + "report_e.pdf,0\r\n"
                         "20120421_00090002,## ERR : DoProcess() / LaunchApp(),-1\r\n"
                         "20120421_00090003,DoProcess() In : /elsewhere/report_z.pdf,0\r\n"
                         "20120421_00090004,## ERR : DoProcess() / LaunchApp(),-1\r\n"
                         "20120421_00090005,DoProcess() In : " + dir.folder() + "report_f.pdf,0\r\n"
                         "20120421_00090006,DoProcess() Out : " + dir.folder() + "report_f.pdf,0\r\n"
                         "20120421_00090007,## ERR : DoProcess() / m_PDFFilePath[0] == 0,0\r\n"));
  }

  TempDir dir;
  TempDir log;
};

TEST_F(MonthPageFolderTest, ShowsTheMonthsRowsWithLinksToTheirPdfs) {
  MonthPage built = Build(dir, 201204, log / "log.txt");
  EXPECT_EQ(built.month, 201204);
  EXPECT_EQ(built.rowCount, 4);
  HtmlPage page(built.html);

  const auto rows = TableRows(page);
  ASSERT_EQ(rows.size(), 4u);
  // In the order of measurement, not of processing.
  const std::vector<std::vector<std::string>> expectedStart{
      {"2012/04/08", "10:20:30", "120408-01", "土壌_A地点"},
      {"2012/04/08", "13:45:01", "120408-01", "土壌_B地点"},
      {"2012/04/09", "09:00:00", "ＡＢ_120409-02", "牛乳　ﾛｯﾄ 7"},
      {"2012/04/20", "08:00:00", "120420-01", "牛乳_2"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 12u);
    EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].begin() + 4), expectedStart[i]) << i;
  }
  // Both caesium nuclides below their limits: marked, with the limit.
  EXPECT_TRUE(Contains(rows[0][6], "＜ 検出限界")) << rows[0][6];
  EXPECT_TRUE(Contains(rows[0][6], "980")) << rows[0][6];
  EXPECT_TRUE(Contains(rows[0][7], "＜ 検出限界")) << rows[0][7];
  EXPECT_EQ(rows[1][4], "15.5 ± 1.1");
  EXPECT_EQ(rows[1][7], "12.4 ± 310");
  EXPECT_EQ(rows[2][4], "-");

  // The number links to the renamed PDF: the second report of the same number
  // got the branch number, full-width letters were folded in the name; a
  // report whose PDF is not there has no link.
  auto trs = HtmlPage::ByTag(HtmlPage::ByTag(page.ById("rows"), GUMBO_TAG_TBODY).at(0), GUMBO_TAG_TR);
  auto cell = [&](size_t row) { return HtmlPage::ByClass(trs.at(row), "no").at(0); };
  // Links relative to the page beside them, so that the archive can move.
  EXPECT_EQ(Href(cell(0)), "120408-01.pdf");
  EXPECT_EQ(Href(cell(1)), "120408-01_1.pdf");
  EXPECT_EQ(Href(cell(2)), "AB_120409-02.pdf");
  EXPECT_EQ(Href(cell(3)), "");
  EXPECT_TRUE(HtmlPage::HasClass(trs.at(0), "nd"));
  EXPECT_FALSE(HtmlPage::HasClass(trs.at(1), "nd"));
}

TEST_F(MonthPageFolderTest, LinksLeadFromWhereThePageIs) {
  const struct {
    const char* name;
    std::string pageFolder;
    std::string href;
  } kCases[] = {
      {"beside the reports", dir.folder(), "120408-01.pdf"},
      {"in a sibling folder", (std::filesystem::path(dir.path()).parent_path() / "pages").string() + "/",
       "../" + std::filesystem::path(dir.path()).filename().string() + "/120408-01.pdf"},
  };
  for (const auto& c : kCases) {
    MonthPageSettings settings;
    settings.folder = dir.folder();
    settings.month = 201204;
    settings.pageFolder = c.pageFolder;
    MonthPage built;
    ASSERT_EQ(BuildMonthPage(settings, built), 0);
    HtmlPage page(built.html);
    auto trs = HtmlPage::ByTag(HtmlPage::ByTag(page.ById("rows"), GUMBO_TAG_TBODY).at(0), GUMBO_TAG_TR);
    EXPECT_EQ(Href(HtmlPage::ByClass(trs.at(0), "no").at(0)), c.href) << c.name;
  }
}

// The page written into the folder, then built again: the page itself is no
// summary, and nothing of it shows up on the next page.
TEST_F(MonthPageFolderTest, BuildingTwiceGivesTheSamePage) {
  MonthPage first = Build(dir, 201204, log / "log.txt");
  ASSERT_EQ(WriteMonthPage((dir / "_201204_report.html").c_str(), first.html), 0);
  ASSERT_EQ(WriteMonthPage((dir / "_201205_report.html").c_str(), first.html), 0);
  MonthPage second = Build(dir, 201204, log / "log.txt");
  EXPECT_EQ(second.rowCount, first.rowCount);
  EXPECT_EQ(second.attentionCount, first.attentionCount);
  auto withoutStamp = [](std::string html) {
    const size_t at = html.find("作成: ");
    return html.erase(at, html.find('<', at) - at);
  };
  EXPECT_EQ(withoutStamp(second.html), withoutStamp(first.html));
  HtmlPage page(second.html);
  EXPECT_EQ(page.ById("bad-rows"), nullptr);
  // Each other month once.
  const std::string text = HtmlPage::Text(page.root());
  EXPECT_TRUE(Contains(text, "このフォルダの他の月: 2012年5月")) << text;
  EXPECT_FALSE(Contains(text, "2012年5月、2012年5月")) << text;
}

TEST_F(MonthPageFolderTest, ListsWhatNeedsAttention) {
  MonthPage built = Build(dir, 201204, log / "log.txt");
  HtmlPage page(built.html);
  auto noSpectrum = AttentionItems(page, "no-spectrum");
  ASSERT_EQ(noSpectrum.size(), 2u);
  EXPECT_TRUE(Contains(noSpectrum[0], "ＡＢ_120409-02")) << noSpectrum[0];
  EXPECT_TRUE(Contains(noSpectrum[1], "120420-01")) << noSpectrum[1];

  auto noDate = AttentionItems(page, "no-date");
  ASSERT_EQ(noDate.size(), 1u);
  EXPECT_TRUE(Contains(noDate[0], "X-1")) << noDate[0];
  EXPECT_TRUE(Contains(noDate[0], "_000000_summary.csv 3 行目")) << noDate[0];

  // X-1.pdf belongs to the undated row and report_kept.pdf, with its spectrum
  // copy, was processed under its own name; only report_e.pdf has no row.
  EXPECT_EQ(AttentionItems(page, "unprocessed"), std::vector<std::string>{"report_e.pdf"});

  // The failure of this folder's report, not the other folder's.
  auto failed = AttentionItems(page, "failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], "report_e.pdf ## ERR : DoProcess() / LaunchApp()（-1） 2012/04/21 09:00:02");

  EXPECT_EQ(page.ById("bad-rows"), nullptr);
  EXPECT_EQ(built.attentionCount, 5);
}

// One report dropped ten times: ten rows of one measurement, the PDF under
// ten names; the last run took a PDF that already had its name.
TEST(MonthPageTest, ReportsProcessedMoreThanOnceNeedAttention) {
  TempDir dir, work;
  std::vector<std::string> rows;
  for (int i = 0; i < 10; ++i) {
    rows.push_back(Row({"2012/04/08", "13:45:01", "120408-01", "土壌_B", "15.5", "1.1", "", "12.4", "", "3.05",
                        "S1.ats"}));
    const std::string stem = i == 0 ? "120408-01" : "120408-01_" + std::to_string(i);
    WriteFileBytes(dir / (stem + ".pdf"), "x");
    WriteFileBytes(dir / (stem + ".ats"), "x");
  }
  // The same number measured at another time is another measurement.
  rows.push_back(Row({"2012/04/09", "08:00:00", "120408-01", "土壌_B", "9", "1", "", "6", "", "3", "S2.ats"}));
  WriteFileBytes(dir / "_201204_summary.csv", Summary(rows));
  WriteFileBytes(work / "log.txt",
                 Cp932("20120421_00090001,DoProcess() In : " + dir.folder() + "120408-01_3.pdf,0\r\n"
                       "20120421_00090002,DoProcess() Out : " + dir.folder() + "120408-01_3.pdf,0\r\n"
                       "20120421_00090003,DoProcess() In : " + dir.folder() + "scan_004.pdf,0\r\n"
                       "20120421_00090004,DoProcess() Out : " + dir.folder() + "scan_004.pdf,0\r\n"));
  MonthPage built = Build(dir, 201204, work / "log.txt");
  HtmlPage page(built.html);
  auto duplicates = AttentionItems(page, "duplicates");
  ASSERT_EQ(duplicates.size(), 1u);
  EXPECT_TRUE(Contains(duplicates[0], "120408-01")) << duplicates[0];
  EXPECT_TRUE(Contains(duplicates[0], "10 行あります")) << duplicates[0];
  EXPECT_TRUE(Contains(duplicates[0], "3、4、5、6、7、8、9、10、11、12 行目")) << duplicates[0];
  EXPECT_EQ(AttentionItems(page, "processed-again"), std::vector<std::string>{"120408-01_3.pdf"});
  EXPECT_EQ(built.attentionCount, 2);
}

// With pairing off the processing writes "-" for the spectrum's temperature:
// such rows never had a spectrum to lack.
TEST(MonthPageTest, RowsProcessedWithoutPairingLackNoSpectrum) {
  TempDir dir;
  RowSpec paired{"2012/04/08", "10:00:00", "A-1", "水", "1", "1", "", "1", "", "1", "", "23.5"};
  RowSpec unpaired{"2012/04/08", "11:00:00", "A-2", "水", "1", "1", "", "1", "", "1", "", "-"};
  WriteFileBytes(dir / "_201204_summary.csv", Summary({Row(paired), Row(unpaired)}));
  HtmlPage page(Build(dir, 201204).html);
  auto items = AttentionItems(page, "no-spectrum");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(Contains(items[0], "A-1")) << items[0];
}

TEST_F(MonthPageFolderTest, FailuresInWordsWithTheLogLineAsADetail) {
  MonthPageSettings settings;
  settings.folder = dir.folder();
  settings.month = 201204;
  settings.logPath = log / "log.txt";
  settings.failureWords = [](std::string_view line) {
    return line.find("LaunchApp") != std::string_view::npos ? std::string("変換プログラムを起動できません")
                                                              : std::string();
  };
  MonthPage built;
  ASSERT_EQ(BuildMonthPage(settings, built), 0);
  HtmlPage page(built.html);
  EXPECT_EQ(AttentionItems(page, "failed"),
            std::vector<std::string>{"report_e.pdf 変換プログラムを起動できません ログ: ## ERR : DoProcess() / "
                                     "LaunchApp()（-1） 2012/04/21 09:00:02"});
}

TEST_F(MonthPageFolderTest, TheLastRunIsTheLatestLogThatProcessedAReport) {
  const std::string failedHere = ReadFileBytes(log / "log.txt");
  const std::string otherFolder = Cp932("20120422_00090001,DoProcess() In : /elsewhere/a.pdf,0\r\n");
  struct Case {
    const char* name;
    const char* current;  // nullptr: no such file
    std::string currentBytes;
    std::string previousBytes;
    std::string failedTitle;  // empty: no failures listed
    std::string note;
  } cases[] = {
      {"the current log", "log.txt", failedHere, "", "（log.txt）", "このフォルダの報告書が含まれています"},
      {"an emptied log: the run before", "log.txt", "", failedHere, "（log.1.txt）",
       "前回の実行ログ（log.1.txt）にはこのフォルダの報告書が含まれています"},
      {"a log of another folder only", "log.txt", otherFolder, failedHere, "",
       "前回の実行ログ（log.txt）はこのフォルダの報告書を含みません"},
      {"no log at all", nullptr, "", "", "", "前回の実行ログに報告書の処理はありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    if (c.current != nullptr) WriteFileBytes(work / "log.txt", c.currentBytes);
    if (!c.previousBytes.empty()) WriteFileBytes(work / "log.1.txt", c.previousBytes);
    MonthPageSettings settings;
    settings.folder = dir.folder();
    settings.month = 201204;
    settings.logPath = work / "log.txt";
    settings.previousLogPath = work / "log.1.txt";
    MonthPage built;
    ASSERT_EQ(BuildMonthPage(settings, built), 0);
    HtmlPage page(built.html);
    const GumboNode* failed = page.ById("failed");
    if (c.failedTitle.empty()) {
      EXPECT_EQ(failed, nullptr);
    } else {
      ASSERT_NE(failed, nullptr);
      EXPECT_TRUE(Contains(HtmlPage::Text(HtmlPage::ByTag(failed, GUMBO_TAG_H3).at(0)), c.failedTitle));
      EXPECT_EQ(AttentionItems(page, "failed").size(), 1u);
    }
    EXPECT_TRUE(Contains(HtmlPage::Text(page.ById("attention")), c.note)) << HtmlPage::Text(page.ById("attention"));
  }
}

// The log names the folder as the run was given it; the page's folder comes
// from a folder dialog or a command line with a spelling of its own.
TEST_F(MonthPageFolderTest, TheLogsFailuresAreListedHoweverTheFolderIsSpelled) {
  TempDir other;
  std::vector<std::pair<std::string, std::string>> spellings = {
      {"through a dot folder", dir.folder() + "." + TempDir::Sep()},
  };
#ifdef _WIN32
  std::string slashes = dir.folder();
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  slashes[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(slashes[0])));
  spellings.push_back({"forward slashes and a small drive letter", slashes});
#else
  std::filesystem::create_directory_symlink(dir.path(), other.path() / "link");
  spellings.push_back({"through a link", other / "link/"});
#endif
  for (const auto& [name, folder] : spellings) {
    SCOPED_TRACE(name);
    MonthPageSettings settings;
    settings.folder = folder;
    settings.month = 201204;
    settings.logPath = log / "log.txt";
    MonthPage built;
    ASSERT_EQ(BuildMonthPage(settings, built), 0);
    HtmlPage page(built.html);
    ASSERT_NE(page.ById("failed"), nullptr) << HtmlPage::Text(page.ById("attention"));
    EXPECT_EQ(AttentionItems(page, "failed").size(), 1u);
    EXPECT_TRUE(Contains(HtmlPage::Text(page.ById("attention")), "このフォルダの報告書が含まれています"));
  }
}

TEST_F(MonthPageFolderTest, ChartsEachKindOfSampleWithLimitsDrawnApart) {
  HtmlPage page(Build(dir, 201204).html);
  const GumboNode* svg = page.ById("chart-svg");
  ASSERT_NE(svg, nullptr);
  // A panel per kind, each with its own axis: milk under 10 Bq is not drawn
  // flat under soil of 1 kBq.
  auto series = HtmlPage::ByClass(svg, "panel");
  ASSERT_EQ(series.size(), 2u);
  EXPECT_STREQ(HtmlPage::Attribute(series[0], "data-kind"), "土壌");
  EXPECT_STREQ(HtmlPage::Attribute(series[1], "data-kind"), "牛乳");
  // 土壌: the limit and 15.5; 牛乳: the total "-" is not drawn, 8.0 is.
  EXPECT_EQ(HtmlPage::ByClass(series[0], "pt").size(), 2u);
  EXPECT_EQ(HtmlPage::ByClass(series[1], "pt").size(), 1u);
  auto belowLimit = HtmlPage::ByClass(svg, "nd");
  ASSERT_EQ(belowLimit.size(), 1u);
  EXPECT_STREQ(HtmlPage::Attribute(belowLimit[0], "fill"), "#ffffff");
  EXPECT_TRUE(Contains(HtmlPage::Text(page.ById("trend")), "総セシウム量が数値でない 1 件"));
  auto ticks = [](const GumboNode* panel) { return Texts(HtmlPage::ByClass(panel, "tick")); };
  EXPECT_EQ(ticks(series[0]).back(), "2000");  // 1230 below the top
  // 牛乳 at 8 Bq/kg, its axis up to its reference level of 50 Bq/kg.
  EXPECT_EQ(ticks(series[1]).back(), "50");
}

TEST_F(MonthPageFolderTest, LatestMonthByDefaultAndAMonthWithoutSummary) {
  MonthPage latest = Build(dir, 0);
  EXPECT_EQ(latest.month, 201205);
  HtmlPage page(latest.html);
  auto rows = TableRows(page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "120510-01");
  EXPECT_TRUE(Contains(HtmlPage::Text(page.root()), "このフォルダの他の月: 2012年4月"));

  HtmlPage none(Build(dir, 201206).html);
  EXPECT_EQ(TableRows(none).size(), 1u);  // the "no rows" line
  EXPECT_EQ(AttentionItems(none, "no-summary").size(), 1u);
  EXPECT_EQ(HtmlPage::ByClass(none.ById("chart-svg"), "panel").size(), 0u);
}

TEST(MonthPageTest, BadInputStillGivesThePageWithTheBadRowsListed) {
  const std::string good = Cp932(Row({"2012/04/08", "10:20:30", "120408-01", "土壌_A", "15.5", "1.1", "", "12.4", "",
                                      "3.05", "a.ats"}));
  struct Case {
    const char* name;
    std::string bytes;
    size_t goodRows;
    std::vector<std::string> problems;  // a part of each entry under "bad-rows"
  } cases[] = {
      {"quoted values as RFC 4180 writes them",
       Heading() + Cp932(Row({"2012/04/08", "10:20:30", "\"120408,01\"", "\"土壌 \"\"A\"\"\"", "15.5", "1.1", "",
                              "12.4", "", "3.05", "a.ats"})) + "\r\n",
       1, {}},
      {"a value whose comma shifted the columns",
       Heading() + good + "\r\n" +
           Cp932(Row({"2012/04/08", "11:00:00", "120408-02", "土壌,A", "15.5", "1.1", "", "12.4", "", "3.05",
                      "a.ats"})) + "\r\n",
       1, {"4 行目", "53"}},
      {"a row cut short", Heading() + good.substr(0, 40) + "\r\n" + good + "\r\n", 1, {"3 行目", "列の数"}},
      {"a quote left open", Heading() + "2012/04/08,\"10:20:30,x\r\n" + good + "\r\n", 1, {"引用符"}},
      {"an unreadable date", Heading() + Cp932(Row({"2012-04-08", "10:20:30", "n", "s", "1", "1", "", "1", "", "1",
                                                     ""})) + "\r\n",
       0, {"測定日"}},
      {"bytes that are no code page 932", Heading() + good + "\r\n" + "2012/04/08,\x81\x20\xFF,x\r\n", 1,
       {"4 行目", "code page 932"}},
      {"an empty file", "", 0, {"空のファイル"}},
      {"saved as UTF-8",
       "測定日,測定時刻,測定No,検体\r\n--------\r\n" +
           Row({"2012/04/08", "10:20:30", "120408-01", "土壌_A", "1", "1", "", "1", "", "1", ""}) + "\r\n",
       0, {"UTF-8", "3 行目"}},
      {"no heading", good + "\r\n", 1, {"見出し"}},
      {"a later version's summary, with a column more at the end",
       ResultCsvHeading() + ",Later\r\n--------\r\n" + good + ",x\r\n", 1, {}},
      {"a row without the later version's column", ResultCsvHeading() + ",Later\r\n--------\r\n" + good + "\r\n", 0,
       {"列の数が 53 ではなく 52"}},
      {"LF line ends, no final line end", Heading() + good + "\n" + good, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "_201204_summary.csv", c.bytes);
    MonthPage built = Build(dir, 201204);
    HtmlPage page(built.html);
    EXPECT_EQ(TableRows(page).size(), std::max<size_t>(c.goodRows, 1));
    EXPECT_EQ(built.rowCount, static_cast<int>(c.goodRows));
    const auto problems = AttentionItems(page, "bad-rows");
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_EQ(problems.empty(), c.problems.empty()) << all;
    for (const std::string& part : c.problems) EXPECT_TRUE(Contains(all, part)) << part << " in\n" << all;
  }
}

TEST(MonthPageTest, QuotedValuesReadBack) {
  TempDir dir;
  WriteFileBytes(dir / "_201204_summary.csv",
                 Heading() + Cp932(Row({"2012/04/08", "10:20:30", "\"120408,01\"", "\"土壌 \"\"A\"\"\"", "15.5",
                                        "1.1", "", "12.4", "", "3.05", "a.ats"})) + "\r\n");
  HtmlPage page(Build(dir, 201204).html);
  auto rows = TableRows(page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], "120408,01");
  EXPECT_EQ(rows[0][3], "土壌 \"A\"");
}

TEST(MonthPageTest, EverythingFromTheFilesIsEscaped) {
  TempDir dir;
  // What survives the name edits of the processing; the rest is in the sample.
  const std::string name = "a&b'c_%#";
  WriteFileBytes(dir / "_201204_summary.csv",
                 Heading() + Cp932(Row({"2012/04/08", "10:20:30", name, "<script>alert(1)</script>_x", "1", "1", "",
                                        "1", "", "1", "<img src=x onerror=alert(1)>"})) + "\r\n");
  WriteFileBytes(dir / (name + ".pdf"), "x");
  WriteFileBytes(dir / "<b>unprocessed&amp;<i>.pdf", "x");
  HtmlPage page(Build(dir, 201204).html);
  EXPECT_TRUE(HtmlPage::ByTag(page.root(), GUMBO_TAG_SCRIPT).empty());
  EXPECT_TRUE(HtmlPage::ByTag(page.root(), GUMBO_TAG_IMG).empty());
  auto rows = TableRows(page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2], name);
  EXPECT_EQ(rows[0][3], "<script>alert(1)</script>_x");
  EXPECT_EQ(rows[0][11], "<img src=x onerror=alert(1)>");
  EXPECT_EQ(AttentionItems(page, "unprocessed"), std::vector<std::string>{"<b>unprocessed&amp;<i>.pdf"});
  // The address names the file with every special character encoded.
  auto links = HtmlPage::ByTag(page.ById("rows"), GUMBO_TAG_A);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(std::string(HtmlPage::Attribute(links[0], "href")), "a%26b%27c_%25%23.pdf");
}

TEST(MonthPageTest, AFolderThatCannotBeListedGivesNoPage) {
  TempDir dir;
  MonthPageSettings settings;
  settings.folder = dir / "missing/";
  MonthPage page;
  EXPECT_EQ(BuildMonthPage(settings, page), -1);
  EXPECT_TRUE(page.html.empty());
}

TEST(MonthPageTest, WritesThePageWhole) {
  TempDir dir;
  EXPECT_EQ(WriteMonthPage((dir / "p.html").c_str(), "<p>x</p>"), 0);
  EXPECT_EQ(ReadFileBytes(dir / "p.html"), "<p>x</p>");
  EXPECT_EQ(WriteMonthPage((dir / "missing/p.html").c_str(), "<p>x</p>"), -1);
}

TEST(SplitCsvLineTest, Fields) {
  struct Case {
    const char* name;
    std::string line;
    bool ok;
    std::vector<std::string> fields;
  } cases[] = {
      {"plain", "a,b,,c", true, {"a", "b", "", "c"}},
      {"empty line", "", true, {""}},
      {"trailing comma", "a,", true, {"a", ""}},
      {"quoted comma and quote", "\"a,b\",\"x\"\"y\",z", true, {"a,b", "x\"y", "z"}},
      {"quote inside an unquoted value stays", "a\"b,c", true, {"a\"b", "c"}},
      {"quote left open", "\"a,b", false, {}},
      {"text after a closing quote", "\"a\"b,c", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> fields;
    EXPECT_EQ(SplitCsvLine(c.line, fields), c.ok);
    if (c.ok) {
      EXPECT_EQ(fields, c.fields);
    }
  }
}

}  // namespace

// A summary saved in another encoding must not break the page: bytes that are
// no UTF-8 show as replacement characters.
TEST(HtmlEscapeTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(HtmlEscape("\xEF\xBB\xBF$\xCA\xE6<a>"), "\xEF\xBB\xBF$\xEF\xBF\xBD\xEF\xBF\xBD&lt;a&gt;");
  EXPECT_EQ(HtmlEscape("\xE6\x97\xA5\xE6\x9C"), "\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(HtmlEscape("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A month of four kinds against the default reference levels: milk above
// and below its 50 Bq/kg and once below the detection limits, water above its
// 10 Bq/kg only per kilogram (12 Bq in 500 g), soil with no level, rice
// without a weight (a count in Bq that no level in Bq/kg can judge).
class MonthPageLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto row = [](const char* time, const char* sample, const char* total, const char* weight, bool nd = false) {
      RowSpec r{"2012/04/10", time, std::string("1204-") + time, sample, total, "1.0", nd ? "< " : "", "3.0",
                nd ? "< " : "", "2.0", "s.ats"};
      r.weight = weight;
      r.density = "1.457800";
      return Row(r);
    };
    WriteFileBytes(dir / "_201204_summary.csv",
                   Summary({row("08:00:00", "牛乳_A", "60.0", "1000"), row("09:00:00", "牛乳_B", "20.0", "1000"),
                            row("10:00:00", "牛乳_C", "5.0", "1000", true), row("11:00:00", "水_井戸", "12.0", "500"),
                            row("12:00:00", "土壌_とても長い地点の名前が続く第三観測点", "5000", "1012.5"),
                            row("13:00:00", "米_X", "120", "0")}));
    WriteFileBytes(dir / "report_x.pdf", "x");  // not processed: one thing to check
  }

  MonthPage BuildWithLevels(const std::string& levelsPath) {
    MonthPageSettings settings;
    settings.folder = dir.folder();
    settings.month = 201204;
    settings.levelsPath = levelsPath;
    MonthPage page;
    EXPECT_EQ(BuildMonthPage(settings, page), 0);
    return page;
  }

  TempDir dir;
  TempDir work;
};

std::vector<std::vector<std::string>> KindRows(const HtmlPage& page) {
  std::vector<std::vector<std::string>> rows;
  for (const GumboNode* tbody : HtmlPage::ByTag(page.ById("kinds"), GUMBO_TAG_TBODY)) {
    for (const GumboNode* tr : HtmlPage::ByTag(tbody, GUMBO_TAG_TR)) rows.push_back(Texts(HtmlPage::ByTag(tr, GUMBO_TAG_TD)));
  }
  return rows;
}

TEST_F(MonthPageLevelsTest, TheTopSummarisesEachKindAgainstItsLevel) {
  HtmlPage page(BuildWithLevels("").html);
  EXPECT_EQ(HtmlPage::Text(page.ById("measurement-count")), "6");
  EXPECT_EQ(HtmlPage::Text(page.ById("above-count")), "2");
  const std::vector<std::vector<std::string>> expected{
      {"牛乳", "3", "60.0 Bq/kg", "1", "50 Bq/kg", "1"},
      {"水", "1", "24.0 Bq/kg", "0", "10 Bq/kg", "1"},
      {"土壌", "1", "4938.3 Bq/kg", "0", "なし", "0"},
      {"米", "1", "120 Bq", "0", "100 Bq/kg", "0（重量なし 1 件は比較できません）"},
  };
  EXPECT_EQ(KindRows(page), expected);
  // The count of what needs checking leads to its list.
  auto links = HtmlPage::ByTag(page.ById("overview"), GUMBO_TAG_A);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_STREQ(HtmlPage::Attribute(links[0], "href"), "#attention");
  EXPECT_EQ(HtmlPage::Text(page.ById("attention-count")), "1");
  EXPECT_EQ(AttentionItems(page, "unprocessed"), (std::vector<std::string>{"report_x.pdf"}));
}

TEST_F(MonthPageLevelsTest, RowsShowBqPerKgAndAreFlaggedAboveTheLevel) {
  HtmlPage page(BuildWithLevels("").html);
  const auto rows = TableRows(page);
  ASSERT_EQ(rows.size(), 6u);
  const struct {
    const char* name;
    std::string perKg;
    bool above;
  } cases[] = {
      {"milk above 50", "60.0 基準値超過", true},
      {"milk below", "20.0", false},
      {"below the detection limits: the limits per kg", "＜ 5.0", false},
      {"water: 12 Bq in 500 g", "24.0 基準値超過", true},
      {"soil has no level", "4938.3", false},
      {"no weight, no concentration", "", false},
  };
  auto trs = HtmlPage::ByTag(HtmlPage::ByTag(page.ById("rows"), GUMBO_TAG_TBODY).at(0), GUMBO_TAG_TR);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rows[i][5], cases[i].perKg) << cases[i].name;
    EXPECT_EQ(HtmlPage::HasClass(trs[i], "above"), cases[i].above) << cases[i].name;
    EXPECT_EQ(rows[i][10], "1.458") << cases[i].name;  // the density to three decimals
  }
  // A long name stays whole in the page (cut on paper by the style) and in
  // its title.
  const GumboNode* soil = HtmlPage::ByClass(trs[4], "sample").at(0);
  EXPECT_STREQ(HtmlPage::Attribute(soil, "title"), "土壌_とても長い地点の名前が続く第三観測点");
  EXPECT_EQ(rows[4][3], "土壌_とても長い地点の名前が続く第三観測点");
}

TEST_F(MonthPageLevelsTest, EachPanelDrawsItsKindsLevel) {
  HtmlPage page(BuildWithLevels("").html);
  const struct {
    const char* kind;
    std::vector<std::string> levels;  // data-level of the panel's level lines
  } cases[] = {{"牛乳", {"50"}}, {"水", {"10"}}, {"土壌", {}}, {"米", {}}};  // 米 in Bq: no weight
  auto panels = HtmlPage::ByClass(page.ById("chart-svg"), "panel");
  ASSERT_EQ(panels.size(), std::size(cases));
  for (size_t i = 0; i < panels.size(); ++i) {
    EXPECT_STREQ(HtmlPage::Attribute(panels[i], "data-kind"), cases[i].kind);
    std::vector<std::string> levels;
    for (const GumboNode* line : HtmlPage::ByClass(panels[i], "level")) levels.push_back(HtmlPage::Attribute(line, "data-level"));
    EXPECT_EQ(levels, cases[i].levels) << cases[i].kind;
  }
  // The line stands where the axis puts 50: the milk panel's axis runs from
  // 0 at y 170 to 60 (its largest value) at y 26, so 50 is at y 50.
  auto milkLevel = HtmlPage::ByClass(panels[0], "level").at(0);
  auto ticks = HtmlPage::ByClass(panels[0], "tick");
  EXPECT_EQ(HtmlPage::Text(ticks.back()), "60");
  EXPECT_STREQ(HtmlPage::Attribute(milkLevel, "y1"), "50.0");
  EXPECT_STREQ(HtmlPage::Attribute(milkLevel, "y2"), "50.0");
  // 水's axis holds its 24 Bq/kg well above the level of 10.
  EXPECT_EQ(HtmlPage::Text(HtmlPage::ByClass(panels[1], "tick").back()), "30");
}

TEST_F(MonthPageLevelsTest, TheStationsFileChangesALevelAndNamesItsBadLines) {
  const std::string path = work / "reference_levels.txt";
  WriteFileBytes(path, "# 当所の基準値\r\n牛乳=15\r\n水 10\r\n米=abc\r\n");
  HtmlPage page(BuildWithLevels(path).html);
  // Milk's 20 Bq/kg is above the station's 15; the bad lines change nothing.
  const auto kinds = KindRows(page);
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], (std::vector<std::string>{"牛乳", "3", "60.0 Bq/kg", "1", "15 Bq/kg", "2"}));
  EXPECT_EQ(kinds[1][4], "10 Bq/kg");
  EXPECT_EQ(kinds[3][4], "100 Bq/kg");
  const std::vector<std::string> bad = Texts(HtmlPage::ByTag(page.ById("bad-levels"), GUMBO_TAG_LI));
  const std::vector<std::string> expected{
      path + " 3 行目: 「種類=基準値」の形ではありません（この行は使っていません）水 10",
      path + " 4 行目: 基準値が正の数（Bq/kg）でも「-」でもありません（この行は使っていません）米=abc",
  };
  EXPECT_EQ(bad, expected);
  EXPECT_TRUE(Contains(HtmlPage::Text(page.ById("levels-source")), path + " の設定")) << HtmlPage::Text(page.ById("levels-source"));

  // Without the file: the defaults, said to be so.
  HtmlPage defaults(BuildWithLevels(work / "none.txt").html);
  EXPECT_EQ(defaults.ById("bad-levels"), nullptr);
  EXPECT_TRUE(Contains(HtmlPage::Text(defaults.ById("levels-source")), "既定値"));
}

TEST_F(MonthPageLevelsTest, ASignBoxForWhoChecksAndWhoApproves) {
  HtmlPage page(BuildWithLevels("").html);
  const GumboNode* sign = page.ById("sign");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(Texts(HtmlPage::ByTag(sign, GUMBO_TAG_TH)), (std::vector<std::string>{"", "確認", "承認", "日付", "署名"}));
  // Two empty cells to sign in, on the first printed page: in the header.
  EXPECT_EQ(Texts(HtmlPage::ByClass(sign, "sign-name")), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(HtmlPage::ByTag(page.root(), GUMBO_TAG_HEADER).at(0), sign->parent);
}
