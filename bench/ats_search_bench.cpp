// The spectrum search over a station-sized folder: 10,000 spectrum files,
// the match last in listing order, so every head is read once per search.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_temp_dir.h"
#include "spectrum/ats_search.h"

namespace {

constexpr int kFileCount = 10000;
constexpr int kChannelCount = 4096;
constexpr int32_t kDate = 20120408;
constexpr int32_t kDuration = 3600;

// File i was measured 8 i seconds after midnight: one time of day per file.
int32_t TimeOf(int i) {
  const int s = i * 8;
  return s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60;
}

void AppendUtf16(std::string& out, const std::string& ascii) {
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
}

// A head like the instrument's (key lines among other settings), then one
// line per channel.
std::string SpectrumFile(int i, const std::string& channels) {
  char date[64];
  const int32_t t = TimeOf(i);
  std::snprintf(date, sizeof date, "04/08/2012 %02d:%02d:%02d", t / 10000, t / 100 % 100, t % 100);
  std::string head = "ATOMTEXSPECTRUM = AT1320A 1.0\r\n"
                     "DEVICE = AT1320A\r\n"
                     "SERIAL = 10422\r\n"
                     "DATE = " + std::string(date) + "\r\n"
                     "TIME = " + std::to_string(kDuration) + "\r\n"
                     "LIVETIME = 3590.2\r\n"
                     "REALTIME = 3600.0\r\n"
                     "TEMPERATURE = 21." + std::to_string(i % 10) + "\r\n"
                     "GEOMETRY = Marinelli_1l\r\n"
                     "ENERGY = 0.2 2.87 0.00011\r\n"
                     "FWHM = 7.1 0.04\r\n"
                     "CHANNELS = " + std::to_string(kChannelCount) + "\r\n"
                     "REMARK = sample " + std::to_string(i) + "\r\n"
                     "SPECTRUM\r\n";
  std::string bytes = "\xFF\xFE";
  AppendUtf16(bytes, head);
  bytes += channels;
  return bytes;
}

struct SpectrumFolder {
  BenchTempDir dir{"nelvarin-bench-ats"};
  double setupSeconds = 0;
  double megabytes = 0;
};

const SpectrumFolder& Folder() {
  static const std::unique_ptr<SpectrumFolder> folder = [] {
    auto f = std::make_unique<SpectrumFolder>();
    const auto start = std::chrono::steady_clock::now();
    std::string channelText;
    unsigned counts = 12345;
    for (int c = 0; c < kChannelCount; ++c) {
      counts = counts * 1103515245u + 12345u;  // a fixed, cheap stand-in for counts
      channelText += std::to_string(counts >> 20 & 0xFFF) + "\r\n";
    }
    std::string channels;
    AppendUtf16(channels, channelText);
    double bytes = 0;
    for (int i = 0; i < kFileCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "spectrum_%05d.ats", i);
      const std::string content = SpectrumFile(i, channels);
      if (std::FILE* out = std::fopen((f->dir.folder() + name).c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
      }
      bytes += static_cast<double>(content.size());
    }
    f->setupSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f->megabytes = bytes / 1e6;
    return f;
  }();
  return *folder;
}

void BM_FindATSFileLastOf10000(benchmark::State& state) {
  const SpectrumFolder& folder = Folder();
  if (!folder.dir.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  FixedText<1024> path, temperature;
  for (auto _ : state) {
    int found = FindATSFile(folder.dir.folder().c_str(), kDate, TimeOf(kFileCount - 1), kDuration, path, temperature);
    if (found != 1) {
      state.SkipWithError("the last file was not found");
      break;
    }
    benchmark::DoNotOptimize(path);
  }
  state.counters["files"] = kFileCount;
  state.counters["folder_MB"] = folder.megabytes;
  state.counters["setup_s"] = folder.setupSeconds;
  state.counters["heads_per_s"] = benchmark::Counter(kFileCount, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_FindATSFileLastOf10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
