// The examples end to end: the built nelvarin-cli with the real converter on
// copies of examples/reports and examples/spectra, in each rename mode. The
// summaries must equal examples/expected byte for byte (code page 932, CR LF),
// whatever the names.

#include <gtest/gtest.h>

#include "test/cli_process_runner.h"

#if defined(NELVARIN_CLI_PATH) && defined(NELVARIN_CONVERTER_PATH)

namespace {

namespace fs = std::filesystem;

const std::string kExamples = NELVARIN_EXAMPLES_DIR;

void CopyFiles(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), to / entry.path().filename());
}

TEST(ExamplesTest, EveryReportPairsAndIsSummarised) {
  // report (pairs with) spectrum: a S20120408_102030.ats by name, b
  // S20120408_134501.ats by name and takes the branch number, c
  // spec_0409_morning.ats by search (never spec_0409_aborted.ats, a second
  // short), d S20120510_140000.ats by name, in May's summary.
  struct Case {
    const char* name;
    const char* rename;
    std::vector<std::pair<std::string, std::string>> copies;  // name in reports/, spectrum it copies
  } cases[] = {
      {"measurement number", "number",
       {{"120408-01", "S20120408_102030.ats"},
        {"120408-01_1", "S20120408_134501.ats"},
        {"AB_120409-02", "spec_0409_morning.ats"},
        {"120510-01", "S20120510_140000.ats"}}},
      {"date and time", "datetime",
       {{"20120408_102030", "S20120408_102030.ats"},
        {"20120408_134501", "S20120408_134501.ats"},
        {"20120409_090000", "spec_0409_morning.ats"},
        {"20120510_140000", "S20120510_140000.ats"}}},
      {"names kept", "keep",
       {{"report_a", "S20120408_102030.ats"},
        {"report_b", "S20120408_134501.ats"},
        {"report_c", "spec_0409_morning.ats"},
        {"report_d", "S20120510_140000.ats"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), NELVARIN_CONVERTER_PATH);
    CopyFiles(kExamples + "/reports", run.in());
    CopyFiles(kExamples + "/spectra", run.spectra());

    CliResult r = run.Run({"process", "--yes", "--rename=" + std::string(c.rename), "--ats-folder", run.spectra(),
                           "--no-show-pdf", run.in()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 枚のpdfファイルを処理しました。\n");
    EXPECT_EQ(r.err, "");

    std::vector<std::string> expected{"_201204_summary.csv", "_201205_summary.csv"};
    for (const auto& [name, spectrum] : c.copies) {
      expected.push_back(name + ".ats");
      expected.push_back(name + ".pdf");
      EXPECT_EQ(ReadFileBytes(run.in() + "/" + name + ".ats"), ReadFileBytes(kExamples + "/spectra/" + spectrum))
          << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FileNames(run.in()), expected);
    EXPECT_EQ(FileNames(run.spectra()), FileNames(kExamples + "/spectra"));
    // The first report's PDF is the example's, whatever its new name.
    EXPECT_EQ(ReadFileBytes(run.in() + "/" + c.copies[0].first + ".pdf"),
              ReadFileBytes(kExamples + "/reports/report_a.pdf"));
    for (const char* summary : {"_201204_summary.csv", "_201205_summary.csv"}) {
      ASSERT_FALSE(ReadFileBytes(kExamples + "/expected/" + summary).empty()) << summary;
      EXPECT_EQ(ReadFileBytes(run.in() + "/" + summary), ReadFileBytes(kExamples + "/expected/" + summary))
          << summary;
    }
  }
}

}  // namespace

#endif
