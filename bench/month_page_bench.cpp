// The month page of a busy folder: 10,000 rows in the month's summary, a PDF
// and a spectrum copy for each, and a log of the last run. Target: under 1 s.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_temp_dir.h"
#include "output/month_page.h"
#include "output/process_log.h"
#include "output/result_csv.h"
#include "platform/codepage.h"

namespace {

// Also the row count that the finished page must report.
constexpr int kRows = 10000;

// Makes an empty file; the page's folder gets names without any content behind them.
void Touch(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
}

// The rows as the processing writes them, with Japanese sample texts of four
// kinds and one report in ten below the detection limits.
bool FillFolder(const BenchTempDir& dir) {
  const char16_t* kinds[] = {u"土壌_A地点_表層", u"牛乳_ロット", u"野菜_ほうれん草", u"水道水_浄水場"};
  std::string log;
  for (int i = 0; i < kRows; ++i) {
    MeasureInfo info;
    // Dates run from 1 to 30 April, so all the rows belong to one month. Row 95 gets 20120406 and,
    // from the next line, the time 033535.
    info.date = 20120401 + i % 30;
    info.time = (i / 30 % 24) * 10000 + (i % 60) * 100 + i % 60;
    char no[32];
    std::snprintf(no, sizeof no, "N-%05d", i);
    info.measureNo.Assign(no);
    // The sample text is stored as CP932 bytes, with "x" in its place if the conversion fails.
    info.sampleInfo.Assign(Utf16ToCp932(kinds[i % 4]).value_or("x"));
    info.cesiumTotal.Assign(std::to_string(10 + i % 97) + ".5");
    info.cesiumTotalErr.Assign("1.2");
    info.durationSec.Assign("3600");
    info.container.Assign("Marinelli_1l");
    info.sampleWeight.Assign("1012.5");
    info.spectrumName.Assign(std::string(no) + ".ats");
    for (NuclideResult& n : info.nuclides) {
      n.activityMark.Assign(i % 10 == 0 ? "< " : "");
      n.activity.Assign("12.4");
      n.relErr.Assign("8.1");
      n.absErr.Assign("1.0");
      n.statErr.Assign("3.3");
      n.peak.Assign("Y");
    }
    for (auto& peak : info.searchedPeaks) peak.Assign("661.7");
    // The same append the processing uses, called once per row; the file is chosen from the row's
    // date.
    AppendResultRow(SummaryCSVPath(dir.folder().c_str(), info.date).c_str(), BuildResultRow(info, "23.5"));
    Touch(dir.folder() + no + ".pdf");
    Touch(dir.folder() + no + ".ats");
    // An In and an Out line for each PDF, gathered in memory and written in one go after the loop.
    log += "20120430_00120000,DoProcess() In : " + dir.folder() + no + ".pdf,0\r\n";
    log += "20120430_00120000,DoProcess() Out : " + dir.folder() + no + ".pdf,0\r\n";
  }
  std::FILE* f = std::fopen((dir.folder() + kLogFileName).c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(log.data(), 1, log.size(), f);
  // Buffered bytes may reach the disk only at the close, so its result counts as part of the
  // write.
  return std::fclose(f) == 0;
}

void BM_MonthPage10000Rows(benchmark::State& state) {
  // Local to the function, so each call fills a new folder. The fixed Iterations(3) below spares
  // the library's trial calls, each of which would write the 10,000 rows again.
  BenchTempDir dir("nelvarin-bench-month-page");
  if (!dir.ok() || !FillFolder(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  MonthPageSettings settings;
  settings.folder = dir.folder();
  settings.logPath = dir.folder() + kLogFileName;
  size_t bytes = 0;
  for (auto _ : state) {
    MonthPage page;
    // A page with rows missing would be quicker to build, so the count is checked before the time
    // may stand.
    if (BuildMonthPage(settings, page) != 0 || page.rowCount != kRows) {
      state.SkipWithError("the page lacks rows");
      return;
    }
    // Inside the loop, so the measured time covers writing the page as well as building it.
    if (WriteMonthPage((dir.folder() + "page.html").c_str(), page.html) != 0) {
      state.SkipWithError("the page was not written");
      return;
    }
    bytes = page.html.size();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(BM_MonthPage10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
