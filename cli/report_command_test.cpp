// `nelvarin-cli report` on the examples processed end to end, and its
// argument errors.

#include "cli/report_command.h"

#include <gtest/gtest.h>

#include "output/result_csv.h"
#include "test/cli_process_runner.h"
#include "test/html_page.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Texts(const std::vector<const GumboNode*>& nodes) {
  std::vector<std::string> texts;
  for (const GumboNode* n : nodes) texts.push_back(HtmlPage::Text(n));
  return texts;
}

TEST(ReportCommandTest, MonthText) {
  for (const char* good : {"201204", "199901", "203012"}) EXPECT_TRUE(IsMonthText(good)) << good;
  for (const char* bad : {"", "20124", "2012041", "201200", "201213", "2012-4", "abcdef", "000000"}) {
    EXPECT_FALSE(IsMonthText(bad)) << bad;
  }
}

#if defined(NELVARIN_CLI_PATH)

TEST(ReportCommandTest, UsageErrors) {
  CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), "/bin/true");
  // April with a row, May with none.
  const std::string months = run.root() + "/months/";
  fs::create_directories(months);
  MeasureInfo info;
  info.date = 20120408;
  info.time = 102030;
  info.measureNo.Assign("120408-01");
  AppendResultRow(SummaryCSVPath(months.c_str(), info.date).c_str(), BuildResultRow(info, "23.5"));
  WriteFileBytes(months + "_201205_summary.csv", ResultCsvHeading() + "\r\n--------\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of stderr
  } cases[] = {
      {"no folder", {"report"}, 2, "FOLDER"},
      {"a month that is none", {"report", run.in(), "--month=201213"}, 2, "--month: \"201213\" is not a month YYYYMM"},
      {"a folder that is not there", {"report", run.in() + "/missing"}, 2, "is not a folder"},
      {"a page that cannot be written", {"report", months, "--month=201204", "-o", run.in() + "/missing/p.html"}, 1,
       "cannot write"},
      // Nothing to show is no page that passes for a month without findings.
      {"an empty folder", {"report", run.in()}, 1, "has no summary CSV (_YYYYMM_summary.csv); no page written"},
      {"a month without rows", {"report", months}, 1, "has no rows for 201205; no page written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = run.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(FileNames(run.in()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(months + "_201205_report.html"));
}

#endif

#if defined(NELVARIN_CLI_PATH) && defined(NELVARIN_CONVERTER_PATH) && defined(NELVARIN_EXAMPLES_DIR)

// The examples processed with a report that cannot be converted among them;
// then a copy of a report arrives that nobody processed yet.
TEST(ReportCommandTest, PageOfTheProcessedExamples) {
  CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), NELVARIN_CONVERTER_PATH);
  const std::string examples = NELVARIN_EXAMPLES_DIR;
  for (const auto& e : fs::directory_iterator(examples + "/reports")) fs::copy_file(e.path(), run.in() / e.path().filename());
  for (const auto& e : fs::directory_iterator(examples + "/spectra")) {
    fs::copy_file(e.path(), run.spectra() / e.path().filename());
  }
  WriteFileBytes(run.in() + "/broken.pdf", "not a PDF");
  CliResult processed =
      run.Run({"process", "--yes", "--ats-folder", run.spectra(), "--no-show-pdf", run.in()});
  EXPECT_EQ(processed.status, 1) << processed.err;
  fs::copy_file(examples + "/reports/report_a.pdf", run.in() + "/late.pdf");

  const std::string pagePath = run.root() + "/april.html";
  CliResult r = run.Run({"report", run.in(), "--month=201204", "-o", pagePath});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, pagePath + ": 3 rows, 3 to check\n");
  EXPECT_EQ(r.err, "");

  HtmlPage page(ReadFileBytes(pagePath));
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> links;
  for (const GumboNode* tr : HtmlPage::ByTag(HtmlPage::ByTag(page.ById("rows"), GUMBO_TAG_TBODY).at(0), GUMBO_TAG_TR)) {
    rows.push_back(Texts(HtmlPage::ByTag(tr, GUMBO_TAG_TD)));
    auto a = HtmlPage::ByTag(tr, GUMBO_TAG_A);
    links.push_back(a.empty() ? "" : HtmlPage::Attribute(a[0], "href"));
  }
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::vector<std::string>> start{
      {"2012/04/08", "10:20:30", "120408-01"},
      {"2012/04/08", "13:45:01", "120408-01"},
      {"2012/04/09", "09:00:00", "ＡＢ_120409-02"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].begin() + 3), start[i]);
  }
  EXPECT_EQ(rows[0][11], "S20120408_102030.ats");
  EXPECT_EQ(rows[2][11], "spec_0409_morning.ats");
  // Relative to the page in the folder above the reports.
  EXPECT_EQ(links, (std::vector<std::string>{"in/120408-01.pdf", "in/120408-01_1.pdf", "in/AB_120409-02.pdf"}));
  for (const std::string& link : links) EXPECT_TRUE(fs::exists(run.root() + "/" + link)) << link;

  // Every example paired its spectrum; the broken report failed in the last
  // run and has no row, like the late one.
  EXPECT_EQ(page.ById("no-spectrum"), nullptr);
  EXPECT_EQ(Texts(HtmlPage::ByTag(page.ById("unprocessed"), GUMBO_TAG_LI)),
            (std::vector<std::string>{"broken.pdf", "late.pdf"}));
  auto failed = Texts(HtmlPage::ByTag(page.ById("failed"), GUMBO_TAG_LI));
  ASSERT_EQ(failed.size(), 1u);
  // In words, with the log line after them.
  EXPECT_EQ(failed[0].rfind("broken.pdf pdfファイルではないか、壊れたpdfファイルです ログ: ## ERR : DoProcess() / LaunchApp() : "
                            "xdoc2txt: " + run.in() + "/broken.pdf: ",
                            0),
            0u)
      << failed[0];
  EXPECT_EQ(HtmlPage::ByClass(page.ById("chart-svg"), "panel").size(), 1u);

  // Without a month: the latest, into the folder.
  CliResult latest = run.Run({"report", run.in()});
  ASSERT_EQ(latest.status, 0) << latest.err;
  HtmlPage may(ReadFileBytes(run.in() + "/_201205_report.html"));
  EXPECT_EQ(HtmlPage::ByTag(HtmlPage::ByTag(may.ById("rows"), GUMBO_TAG_TBODY).at(0), GUMBO_TAG_TR).size(), 1u);
}

#endif

}  // namespace
