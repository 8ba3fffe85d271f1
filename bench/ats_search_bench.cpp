// The spectrum search over a station-sized folder: 10,000 spectrum files,
// the match last in listing order, so every head is read once per search.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_temp_dir.h"
#include "bench/spectrum_folder.h"
#include "spectrum/ats_search.h"

namespace {

constexpr int kFileCount = bench::kSpectrumFiles;
constexpr int32_t kDate = bench::kSpectrumDate;
constexpr int32_t kDuration = bench::kSpectrumDuration;

// Date and duration are the same for all the files, so this time alone tells one from another.
int32_t TimeOf(int i) { return bench::SpectrumTime(i); }

struct SpectrumFolder {
  BenchTempDir dir{"nelvarin-bench-ats"};
  double setupSeconds = 0;
  double megabytes = 0;
};

// Builds the folder on the first call and keeps it until the program ends, since the library may
// call the benchmark function several times while it settles the iteration count. The unique_ptr
// holds it because BenchTempDir can't be copied.
const SpectrumFolder& Folder() {
  static const std::unique_ptr<SpectrumFolder> folder = [] {
    auto f = std::make_unique<SpectrumFolder>();
    const auto start = std::chrono::steady_clock::now();
    f->megabytes = bench::MakeSpectrumFolder(f->dir);
    f->setupSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return f;
  }();
  return *folder;
}

void BM_FindATSFileLastOf10000(benchmark::State& state) {
  // Fetched before the loop, so making the files stays out of the measured time.
  const SpectrumFolder& folder = Folder();
  if (!folder.dir.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  FixedText<1024> path, temperature;
  for (auto _ : state) {
    // Index 9999 was measured 79,992 s after midnight, so the time asked for is 221312.
    int found = FindATSFile(folder.dir.folder().c_str(), kDate, TimeOf(kFileCount - 1), kDuration, path, temperature);
    if (found != 1) {
      // SkipWithError doesn't leave the loop by itself; the break does.
      state.SkipWithError("the last file was not found");
      break;
    }
    benchmark::DoNotOptimize(path);
  }
  state.counters["files"] = kFileCount;
  state.counters["folder_MB"] = folder.megabytes;
  state.counters["setup_s"] = folder.setupSeconds;
  // Scaled by the iterations and divided by the time: a search of 50 ms would show 200,000 heads
  // per second.
  state.counters["heads_per_s"] = benchmark::Counter(kFileCount, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_FindATSFileLastOf10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
