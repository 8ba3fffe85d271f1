// Converting ahead of placement, side by side in one run: 512 one-page report
// PDFs through nelvarin-cli process with the default jobs and with --jobs 1,
// beside the converter alone run once per PDF one after the other; with the
// real converter, and with a stand-in that burns 40 ms of CPU per PDF first
// (a slow outside converter); and the converter alone one a core at once,
// what the machine gives for processes side by side. Each round runs them in
// another order; ratios are taken within rounds and their median printed, with
// the batches' peak memory.
//
//   convert_ahead_bench [ROUNDS]        (default 3)
//
// With NELVARIN_BASELINE_CLI naming another build's nelvarin-cli (today's),
// its batch runs in every round too, for the --jobs 1 comparison.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kReports = 512;

using Clock = std::chrono::steady_clock;

struct RunFigures {
  double ms = 0;
  long peakKb = 0;  // the child's peak resident memory
  int status = 0;
};

// Starts a program with its output thrown away; -1 when it cannot start.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

RunFigures Run(const std::vector<std::string>& args) {
  RunFigures figures;
  const auto start = Clock::now();
  const pid_t pid = Start(args);
  if (pid > 0) {
    rusage usage{};
    wait4(pid, &figures.status, 0, &usage);
    figures.peakKb = usage.ru_maxrss;
  } else {
    figures.status = -1;
  }
  figures.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return figures;
}

// Runs the programs at most `atOnce` at a time; the number that failed.
int RunAtOnce(const std::vector<std::vector<std::string>>& programs, int atOnce) {
  int running = 0, failed = 0;
  auto reap = [&] {
    int status = 0;
    if (wait(&status) > 0) {
      --running;
      failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  };
  for (const auto& args : programs) {
    if (running == atOnce) reap();
    if (Start(args) > 0) {
      ++running;
    } else {
      ++failed;
    }
  }
  while (running > 0) reap();
  return failed;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 512 report PDFs, made once: the example report with measurement
// numbers of their own, so that no name is taken twice.
bool MakeReportPdfs(const fs::path& folder) {
  fs::create_directories(folder);
  const std::string source = ReadAll(REPORT_SOURCE_PATH);
  const std::string key = "120408-01";
  const size_t at = source.find(key);
  if (at == std::string::npos) return false;
  for (int j = 0; j < kReports; ++j) {
    std::string text = source;
    text.replace(at, key.size(), "B" + std::to_string(10000 + j));
    const fs::path txt = folder / ("report_" + std::to_string(j) + ".txt");
    std::ofstream(txt, std::ios::binary) << text;
    const fs::path pdf = folder / ("report_" + std::to_string(j) + ".pdf");
    if (Run({MAKE_REPORT_PATH, txt.string(), pdf.string()}).status != 0) return false;
    fs::remove(txt);
  }
  return true;
}

// A program folder: nelvarin-cli and, as its converter, the real one or the
// burning stand-in in front of it.
std::string ProgramFolder(const fs::path& folder, const std::string& cli, bool burn) {
  fs::create_directories(folder / "xdoc2txt");
  fs::copy_file(cli, folder / "nelvarin-cli");
  if (burn) {
    fs::copy_file(BURN_CONVERTER_PATH, folder / "xdoc2txt" / "xdoc2txt");
    fs::copy_file(XDOC2TXT_PATH, folder / "xdoc2txt" / "xdoc2txt.real");
  } else {
    fs::copy_file(XDOC2TXT_PATH, folder / "xdoc2txt" / "xdoc2txt");
  }
  return (folder / "nelvarin-cli").string();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  BenchTempDir scratch("nelvarin-bench-ahead");
  if (!scratch.ok()) return 1;
  const fs::path root = scratch.folder();
  // An instance lock of our own, so that no other run on the machine blocks us.
  fs::create_directories(root / "runtime");
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  std::ifstream load("/proc/loadavg");
  std::string loadText;
  std::getline(load, loadText);
  std::printf("load average (1, 5, 15 min): %s; cores: %ld\n", loadText.c_str(), sysconf(_SC_NPROCESSORS_ONLN));

  const fs::path pdfs = root / "pdfs";
  if (!MakeReportPdfs(pdfs)) {
    std::fprintf(stderr, "cannot make the report PDFs\n");
    return 1;
  }
  const char* baselineCli = std::getenv("NELVARIN_BASELINE_CLI");
  int folders = 0;
  auto freshReports = [&] {
    const fs::path folder = root / ("reports_" + std::to_string(folders++));
    fs::create_directories(folder);
    for (int j = 0; j < kReports; ++j) {
      const std::string name = "report_" + std::to_string(j) + ".pdf";
      fs::copy_file(pdfs / name, folder / name);
    }
    sync();
    return folder;
  };

  for (bool burn : {false, true}) {
    const char* kind = burn ? "burning 40 ms first" : "real converter";
    const std::string cli = ProgramFolder(root / (burn ? "prog_burn" : "prog_real"), NELVARIN_CLI_PATH, burn);
    const std::string converter = (fs::path(cli).parent_path() / "xdoc2txt" / "xdoc2txt").string();
    std::string baseline;
    if (baselineCli != nullptr)
      baseline = ProgramFolder(root / (burn ? "base_burn" : "base_real"), baselineCli, burn);

    std::map<std::string, std::vector<RunFigures>> figures;
    int failures = 0;
    auto batch = [&](const std::string& name, const std::string& program, std::vector<std::string> extra) {
      return [&, name, program, extra] {
        const fs::path folder = freshReports();
        std::vector<std::string> args{program, "process", "--yes", "--no-show-pdf", "--no-pairing", "--rename=number"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(folder.string());
        RunFigures f = Run(args);
        failures += f.status != 0;
        figures[name].push_back(f);
        fs::remove_all(folder);
      };
    };
    // The converter alone over the same PDFs, `atOnce` at a time.
    auto alone = [&](const std::string& name, int atOnce) {
      return [&, name, atOnce] {
        const fs::path folder = freshReports();
        std::vector<std::vector<std::string>> programs;
        for (int j = 0; j < kReports; ++j)
          programs.push_back({converter, "-f", (folder / ("report_" + std::to_string(j) + ".pdf")).string()});
        RunFigures total;
        const auto start = Clock::now();
        failures += RunAtOnce(programs, atOnce);
        total.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        figures[name].push_back(total);
        fs::remove_all(folder);
      };
    };
    const int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::function<void()>> runs = {batch("default", cli, {}), batch("jobs1", cli, {"--jobs", "1"}),
                                                 alone("alone", 1), alone("alone_cores", cores)};
      if (!baseline.empty()) runs.push_back(batch("today", baseline, {}));
      // Alternating order: each run comes first, and last, in some round.
      std::rotate(runs.begin(), runs.begin() + round % runs.size(), runs.end());
      if (round % 2 == 1) std::reverse(runs.begin(), runs.end());
      for (auto& run : runs) run();
    }
    auto ms = [&](const std::string& name) {
      std::vector<double> v;
      for (const RunFigures& f : figures[name]) v.push_back(f.ms);
      return Median(v);
    };
    auto ratio = [&](const std::string& a, const std::string& b) {
      std::vector<double> r;
      for (size_t i = 0; i < figures[a].size() && i < figures[b].size(); ++i)
        r.push_back(figures[a][i].ms / figures[b][i].ms);
      return Median(r);
    };
    auto peak = [&](const std::string& name) {
      long kb = 0;
      for (const RunFigures& f : figures[name]) kb = std::max(kb, f.peakKb);
      return kb / 1024.0;
    };
    std::printf("%s, %d reports, %d rounds, medians:\n", kind, kReports, rounds);
    std::printf("  converter alone, one after the other  %7.0f ms\n", ms("alone"));
    // What the machine itself gives for running the converters side by side:
    // no batch that converts ahead can do better.
    std::printf("  converter alone, one a core           %7.0f ms | ratio to one after the other %.2f\n",
                ms("alone_cores"), ratio("alone_cores", "alone"));
    std::printf("  batch, default jobs                   %7.0f ms | ratio to the converter alone %.2f (target <= 0.6)"
                " | peak %.1f MB\n",
                ms("default"), ratio("default", "alone"), peak("default"));
    std::printf("  batch, --jobs 1                       %7.0f ms | ratio to the converter alone %.2f | peak %.1f MB\n",
                ms("jobs1"), ratio("jobs1", "alone"), peak("jobs1"));
    if (!baseline.empty()) {
      std::printf("  today's batch                         %7.0f ms | --jobs 1 / today %.2f (target <= 1.05)"
                  " | peak %.1f MB (default jobs / today %.2f, target <= 2)\n",
                  ms("today"), ratio("jobs1", "today"), peak("today"), peak("default") / peak("today"));
    }
    if (failures != 0) std::printf("  (%d runs failed)\n", failures);
  }
  return 0;
}
