// One summary row: open, one write, close, into a file that keeps growing.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_temp_dir.h"
#include "output/result_csv.h"

namespace {

MeasureInfo Report() {
  MeasureInfo info;
  info.date = 20120408;
  info.time = 93005;
  info.measureNo.Assign("N-0012");
  info.sampleInfo.Assign("soil_A");
  info.cesiumTotal.Assign("1.2");
  info.cesiumTotalErr.Assign("0.3k");
  info.durationSec.Assign("3600");
  info.container.Assign("Marinelli_1l");
  info.sampleWeight.Assign("1234.5");
  info.spectrumName.Assign("N-0012.ats");
  for (NuclideResult& n : info.nuclides) {
    n.activityMark.Assign("<");
    n.activity.Assign("1.23k");
    n.relErr.Assign("12.5");
    n.absErr.Assign("0.2k");
    n.statErr.Assign("1.1");
    n.peak.Assign("661.7");
  }
  for (auto& peak : info.searchedPeaks) peak.Assign("661.7");
  return info;
}

void BM_WriteSummaryCSVRow(benchmark::State& state) {
  BenchTempDir dir("nelvarin-bench-csv");
  if (!dir.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // As a report appends its row: built, then appended once the summary is
  // found to be ours.
  const MeasureInfo info = Report();
  const std::string summary = SummaryCSVPath(dir.folder().c_str(), info.date);
  std::string whyNot;
  for (auto _ : state) AppendSummaryRow(summary.c_str(), BuildResultRow(info, "21.5"), whyNot);
}

}  // namespace

BENCHMARK(BM_WriteSummaryCSVRow)->Unit(benchmark::kMicrosecond);
