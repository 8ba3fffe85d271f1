// Records planted where a start or an undo reads them (the journal, the runs
// folder): whatever they say, nothing outside the folders they may act on
// changes. The input is a record in plain lines "key=value" (values with
// "{R}" for a report folder, "{W}" for the work folder and "{V}" for a folder
// of someone else's, "\n"
// as "\\n"), written in the stored form; its first byte chooses a journal
// record ('J') or a run record (anything else). After the start's recovery or
// the undo, every file of the other folder holds what it held.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "output/process_log.h"
#include "output/result_csv.h"
#include "process/journal.h"
#include "process/report_plan.h"
#include "process/run_record.h"
#include "process/undo.h"

namespace {

struct Folders {
  std::string root, reports, victim, work;
};

const Folders& Scratch() {
  static const Folders folders = [] {
    Folders f;
    f.root = MakeScratchFolder("planted") + "/";
    f.reports = f.root + "reports/";
    f.victim = f.root + "victim/";
    f.work = f.root + "work/";
    // The user's own state folder is no place for this run's records.
    setenv("XDG_STATE_HOME", (f.root + "state").c_str(), 1);
    return f;
  }();
  return folders;
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(not a file)");
  }
  return files;
}

std::string Expand(std::string_view text, const Folders& f) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "{R}") {
      out += f.reports;
      i += 2;
    } else if (text.substr(i, 3) == "{W}") {
      out += f.work;
      i += 2;
    } else if (text.substr(i, 3) == "{V}") {
      out += f.victim;
      i += 2;
    } else if (text.substr(i, 2) == "\\n") {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Folders& f = Scratch();
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool journal = data[0] == 'J';

  std::error_code ec;
  for (const std::string& folder : {f.reports, f.victim, f.work}) {
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
  }
  const std::string summary = ResultCsvHeadingLines() + "2012/04/08,row\r\n";
  for (const std::string& folder : {f.reports, f.victim}) {
    Put(folder + "r.pdf", "%PDF report");
    Put(folder + "357.pdf", "%PDF report");
    Put(folder + "357.ats", "spectrum");
    Put(folder + "357.csv", "csv");
    Put(folder + "_201204_summary.csv", summary);
    Put(folder + "keep.dat", "keep");
  }
  const auto before = FilesIn(f.victim);

  // The record in its stored form.
  std::string record = journal ? "nelvarin-journal=32\n" : "";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // What a power cut leaves of the last write: "~zeroes=N" adds N zero
    // bytes as they stand, "~cut=N" cuts the record to its first N bytes.
    const std::string key(line.substr(0, eq));
    if (key == "~zeroes" || key == "~cut") {
      size_t n = 0;
      for (char c : line.substr(eq + 1)) {
        if (c >= '0' && c <= '9') n = std::min<size_t>(n * 10 + static_cast<size_t>(c - '0'), 1 << 16);
      }
      if (key == "~zeroes") record.append(n, '\0');
      else if (n < record.size()) record.resize(n);
      continue;
    }
    record += key + "=" + HexText(Expand(line.substr(eq + 1), f)) + "\n";
  }

  const ProcessLog log = ProcessLog::InFolder(f.work);
  if (journal) {
    std::filesystem::create_directories(f.work + "journal");
    Put(f.work + "journal/0123456789abcdef.jrn", record);
    RecoverInterruptedReports(log, f.work);
  } else {
    std::filesystem::create_directories(f.work + "runs");
    const std::string path = f.work + "runs/20120408-100000-0000abcd.run";
    Put(path, record);
    for (RunRecord& run : ListRuns(f.work)) {
      UndoRun(run, log, true);
      UndoRun(run, log, false);
    }
  }
  Check(FilesIn(f.victim) == before);
  return 0;
}
