// Side by side, in one run, each figure beside the baseline it is judged by:
//
//   search  the spectrum index answering 512 reports against 10,000 spectrum
//           files, beside one pass that opens and reads every head once
//           (and, for scale, the plain search of one report);
//   batch   nelvarin-cli processing 512 reports with the instant stand-in
//           converter, without and with pairing, beside the bare file work
//           of a batch: one spawn of the stand-in, the copy with its fsync
//           and its folder's, the removals and one appended CSV line.
//
//   speed_bench [search|batch]...       (default: both)
//   speed_bench reports FOLDER          only writes the batch's 512 reports
//                                       into FOLDER, for strace or perf
//   speed_bench bare FOLDER CONVERTER [synced]
//                                       only does the bare work on them
//
// Prints the machine's load first: the figures mean little on a busy machine.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_temp_dir.h"
#include "bench/spectrum_folder.h"
#include "spectrum/ats_index.h"
#include "spectrum/ats_search.h"
#include "test/report_fixture.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kReports = 512;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeMs(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return MsSince(start);
}

void PrintLoad() {
  std::ifstream in("/proc/loadavg");
  std::string load;
  std::getline(in, load);
  std::printf("load average (1, 5, 15 min): %s\n", load.c_str());
}

// The spectrum file report j is paired with: spread over the whole folder.
int TargetOf(int j) { return (j * 7919 + 13) % bench::kSpectrumFiles; }

// One pass over the heads: the folder listed, each file opened, its first
// block read, closed. The least any search that reads heads must do.
void OnePass(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  char block[4096];
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (read(fd, block, sizeof block) < 0) std::perror("read");
    close(fd);
  }
  closedir(dir);
}

void SearchBench(const BenchTempDir& spectra) {
  const std::string folder = spectra.folder();
  OnePass(folder);  // warm the page cache alike for all
  std::vector<double> pass, indexed;
  bool allFound = true;
  for (int round = 0; round < 5; ++round) {
    pass.push_back(TimeMs([&] { OnePass(folder); }));
    indexed.push_back(TimeMs([&] {
      SpectrumIndex index;
      FixedText<1024> path, temperature;
      for (int j = 0; j < kReports; ++j) {
        const int target = TargetOf(j);
        allFound = allFound && index.Find(folder.c_str(), bench::kSpectrumDate, bench::SpectrumTime(target),
                                          bench::kSpectrumDuration, path, temperature) == 1;
      }
    }));
  }
  // Where the index's time goes: the first report that reads every head (no
  // file matches it), and then the 512 reports that need no head read.
  std::vector<double> firstMs, restMs;
  for (int round = 0; round < 5; ++round) {
    SpectrumIndex index;
    FixedText<1024> path, temperature;
    firstMs.push_back(TimeMs([&] { index.Find(folder.c_str(), 1, 1, 1, path, temperature); }));
    restMs.push_back(TimeMs([&] {
      for (int j = 0; j < kReports; ++j) {
        index.Find(folder.c_str(), bench::kSpectrumDate, bench::SpectrumTime(TargetOf(j)), bench::kSpectrumDuration,
                   path, temperature);
      }
    }));
  }
  std::vector<double> plain;
  for (int round = 0; round < 3; ++round) {
    FixedText<1024> path, temperature;
    plain.push_back(TimeMs([&] {
      FindATSFile(folder.c_str(), bench::kSpectrumDate, bench::SpectrumTime(bench::kSpectrumFiles - 1),
                  bench::kSpectrumDuration, path, temperature);
    }));
  }
  const double onePass = Median(pass), index = Median(indexed), perReport = Median(plain);
  std::printf("search  one pass over %d heads %.1f ms | index, %d reports %.1f ms | ratio %.2f (target <= 3)%s\n",
              bench::kSpectrumFiles, onePass, kReports, index, index / onePass, allFound ? "" : "  (a report unpaired)");
  std::printf("search  index: listing and every head %.1f ms, then %d reports %.1f ms\n", Median(firstMs), kReports,
              Median(restMs));
  std::printf("search  for scale: FindATSFile, one report %.1f ms (x %d = %.0f ms, ratio %.0f)\n", perReport,
              kReports, perReport * kReports, perReport * kReports / onePass);
}

// ---- the batch ----

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Report j, whose date, time and duration are those of spectrum file
// TargetOf(j); the spectrum file it names is not there, so pairing searches.
std::string BatchReport(int j) {
  const int32_t t = bench::SpectrumTime(TargetOf(j));
  ReportFields fields;
  fields.measureNo = std::to_string(10000 + j);
  fields.dateLine = "2012年04月08日 " + Two(t / 10000) + "時" + Two(t / 100 % 100) + "分" + Two(t % 100) + "秒";
  fields.duration = std::to_string(bench::kSpectrumDuration);
  fields.spectrumName = "absent.ats";
  return ReportText(fields);
}

std::string MakeReports(const fs::path& folder) {
  fs::create_directories(folder);
  for (int j = 0; j < kReports; ++j) {
    std::ofstream out(folder / ("report_" + std::to_string(j) + ".pdf"), std::ios::binary);
    out << BatchReport(j);
  }
  return folder.string();
}

int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

void WriteAll(int fd, const std::string& bytes) {
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
}

// What a batch cannot do without, report by report: the converter spawned
// and waited for, its text read, the PDF copied under its new name with the
// copy and its folder synced before the input goes, the input and the text
// removed, and one line appended to the month's CSV.
void CopySynced(const std::string& from, const std::string& to, int dirFd) {
  const std::string bytes = ReadAll(from);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  WriteAll(out, bytes);
  fsync(out);
  close(out);
  fsync(dirFd);
}

// With spectraFolder, each report also gets its spectrum file copied beside
// it, as pairing does. With syncRow, the appended line is also synced before
// the next report, as a row that must survive a power cut is.
void BareWork(const std::string& folder, const std::string& converter, const std::string& spectraFolder = "",
              bool syncRow = false) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int j = 0; j < kReports; ++j) {
    const std::string pdf = folder + "/report_" + std::to_string(j) + ".pdf";
    const std::string txt = folder + "/report_" + std::to_string(j) + ".txt";
    Spawn({converter, "-f", pdf});
    const std::string text = ReadAll(txt);
    CopySynced(pdf, folder + "/" + std::to_string(10000 + j) + ".pdf", dirFd);
    if (!spectraFolder.empty()) {
      CopySynced(spectraFolder + bench::SpectrumFileName(TargetOf(j)), folder + "/" + std::to_string(10000 + j) + ".ats",
                 dirFd);
    }
    unlink(pdf.c_str());
    unlink(txt.c_str());
    const int csv = open((folder + "/_201204_summary.csv").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    WriteAll(csv, std::to_string(10000 + j) + "," + std::to_string(text.size()) + "\r\n");
    if (syncRow) fdatasync(csv);
    close(csv);
  }
  close(dirFd);
}

void BatchBench(const BenchTempDir& scratch, const BenchTempDir& spectra) {
  // A program folder of its own: nelvarin-cli and the stand-in converter.
  const fs::path program = fs::path(scratch.folder()) / "program";
  fs::create_directories(program / "xdoc2txt");
  fs::copy_file(NELVARIN_CLI_PATH, program / "nelvarin-cli");
  fs::copy_file(BENCH_CONVERTER_PATH, program / "xdoc2txt" / "xdoc2txt");
  const std::string cli = (program / "nelvarin-cli").string();
  const std::string converter = (program / "xdoc2txt" / "xdoc2txt").string();
  // An instance lock of our own, so that no other run on the machine blocks us.
  const std::string runtime = scratch.folder() + "runtime";
  fs::create_directories(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  int folders = 0;
  std::vector<double> bare, bareSynced, barePaired, unpaired, paired;
  // Times work on a folder of fresh reports, made just before and put on
  // disk, as a station's reports are long before they are processed: the
  // system's write-back of them must not fall into one run and not another.
  auto timed = [&](std::vector<double>& times, const std::function<void(const std::string&)>& work) {
    return [&times, work, &scratch, &folders] {
      const std::string folder = MakeReports(fs::path(scratch.folder()) / ("reports_" + std::to_string(folders++)));
      sync();
      times.push_back(TimeMs([&] { work(folder); }));
      fs::remove_all(folder);
    };
  };
  int failures = 0;
  auto cliRun = [&](std::vector<std::string> args) {
    return [&failures, args, cli](const std::string& folder) mutable {
      args.insert(args.begin(), {cli, "process", "--yes", "--no-show-pdf", "--rename=number"});
      args.push_back(folder);
      failures += Spawn(args) != 0;
    };
  };
  // Each round runs the five in another order, so that none always comes
  // first, or last; a ratio is taken within each round, where the machine's
  // other work weighs alike on both, and the rounds' median is printed.
  constexpr int kRounds = 7;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::function<void()>> runs = {
        timed(bare, [&](const std::string& folder) { BareWork(folder, converter); }),
        timed(bareSynced, [&](const std::string& folder) { BareWork(folder, converter, "", true); }),
        timed(barePaired, [&](const std::string& folder) { BareWork(folder, converter, spectra.folder(), true); }),
        timed(unpaired, cliRun({"--no-pairing"})),
        timed(paired, cliRun({"--ats-folder=" + spectra.folder()})),
    };
    std::rotate(runs.begin(), runs.begin() + round % runs.size(), runs.end());
    for (auto& run : runs) run();
  }
  // The median of the rounds' ratios, and their range.
  auto ratio = [](const std::vector<double>& run, const std::vector<double>& base) {
    std::vector<double> r;
    for (size_t i = 0; i < run.size(); ++i) r.push_back(run[i] / base[i]);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (rounds %.2f-%.2f)", Median(r), *std::min_element(r.begin(), r.end()),
                  *std::max_element(r.begin(), r.end()));
    return std::string(text);
  };
  std::printf("batch   %d rounds, medians:\n", kRounds);
  std::printf("batch   bare work of %d reports %.0f ms | without pairing %.0f ms | ratio %s (target <= 1.1)\n",
              kReports, Median(bare), Median(unpaired), ratio(unpaired, bare).c_str());
  std::printf("batch   bare work with each row synced %.0f ms | without pairing | ratio %s (target <= 1.1)\n",
              Median(bareSynced), ratio(unpaired, bareSynced).c_str());
  std::printf("batch   bare work with rows synced and the spectrum copies %.0f ms | with pairing against %d files %.0f ms | ratio %s%s\n",
              Median(barePaired), bench::kSpectrumFiles, Median(paired), ratio(paired, barePaired).c_str(),
              failures ? "  (a run failed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "reports") == 0) {
    MakeReports(argv[2]);
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "bare") == 0) {
    BareWork(argv[2], argv[3], "", argc == 5 && std::strcmp(argv[4], "synced") == 0);
    return 0;
  }
  bool search = argc == 1, batch = argc == 1;
  for (int i = 1; i < argc; ++i) {
    search = search || std::strcmp(argv[i], "search") == 0;
    batch = batch || std::strcmp(argv[i], "batch") == 0;
  }
  PrintLoad();
  BenchTempDir spectra("nelvarin-bench-spectra");
  BenchTempDir scratch("nelvarin-bench-batch");
  if (!spectra.ok() || !scratch.ok()) return 1;
  const auto start = Clock::now();
  const double megabytes = bench::MakeSpectrumFolder(spectra);
  std::printf("spectrum folder: %d files, %.0f MB, made in %.1f s\n", bench::kSpectrumFiles, megabytes,
              MsSince(start) / 1000);
  if (search) SearchBench(spectra);
  if (batch) BatchBench(scratch, spectra);
  PrintLoad();
  return 0;
}
