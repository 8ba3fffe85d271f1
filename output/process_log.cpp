#include "output/process_log.h"

#include <cstdio>
#include <optional>

#include "platform/clock.h"
#include "platform/dir_watch.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/codepage.h"
#include "text/cp932.h"

ProcessLog ProcessLog::InFolder(std::string_view workFolder) {
  ProcessLog log;
  FixedText<1024> path;
  if (path.Assign(workFolder) && path.Append(kLogFileName)) log.m_path = path;
  return log;
}

void WriteLog(const ProcessLog& log, const char* text, int number) {
  if (!log.writes()) return;
  const LocalTime t = GetLocalTime();
  // CR LF on every platform: the log reads the same wherever it was written.
  char line[2048];
  int n = std::snprintf(line, sizeof line, "%04d%02d%02d_%04d%02d%02d,%s,%d\r\n", t.year, t.month, t.day,
                        t.hour, t.minute, t.second, text, number);
  // A line that does not fit is dropped whole rather than cut: a cut line
  // would lose its number.
  if (n < 0 || static_cast<size_t>(n) >= sizeof line) return;

  std::FILE* file = OpenFile(FixedText<1024>(log.path()).c_str(), "ab");
  if (file == nullptr) return;
  // With a stream buffer larger than any line, the line reaches the file in
  // one write when the stream is closed, never in pieces.
  char streamBuffer[sizeof line + 16];
  std::setvbuf(file, streamBuffer, _IOFBF, sizeof streamBuffer);
  std::fwrite(line, 1, static_cast<size_t>(n), file);
  std::fclose(file);
}

std::string KeptLogPath(const ProcessLog& log, int run) {
  if (!log.writes() || run < 1 || run > kKeptRuns) return std::string();
  std::string path(log.path());
  return path.substr(0, path.size() - std::string_view(kLogFileName).size()) + "log." + std::to_string(run) + ".txt";
}

std::string PreviousLogPath(const ProcessLog& log) { return KeptLogPath(log, 1); }

namespace {

// Whether the log's run took a report in hand at all.
bool ProcessedAReport(const ProcessLog& log) {
  std::FILE* file = OpenFile(FixedText<1024>(log.path()).c_str(), "rb");
  if (file == nullptr) return false;
  constexpr std::string_view kIn = ",DoProcess() In : ";
  std::string tail;
  char buf[16384];
  bool found = false;
  size_t n;
  while (!found && (n = std::fread(buf, 1, sizeof buf, file)) > 0) {
    tail.append(buf, n);
    found = tail.find(kIn) != std::string::npos;
    // Keep enough for a marker cut between two reads.
    if (tail.size() > kIn.size()) tail.erase(0, tail.size() - kIn.size());
  }
  std::fclose(file);
  return found;
}

}  // namespace

void EmptyLog(const ProcessLog& log) {
  if (!log.writes()) return;
  // The last run's lines move aside when it processed something, the older
  // runs one step down; the oldest of the kept ones goes. A run that found
  // nothing to do is not worth pushing a real run out.
  if (ProcessedAReport(log)) {
    std::optional<std::u16string> paths[kKeptRuns + 1];
    paths[0] = SjisToWide(log.path());
    bool named = paths[0] && !paths[0]->empty();
    for (int run = 1; run <= kKeptRuns; ++run) {
      paths[run] = SjisToWide(KeptLogPath(log, run));
      named = named && paths[run] && !paths[run]->empty();
    }
    if (named) {
      RemoveFile(*paths[kKeptRuns]);
      // Each move goes to a name just freed; one that fails stops the
      // shifting, so that no kept run is overwritten.
      for (int run = kKeptRuns - 1; run >= 0; --run) {
        if (run > 0 && !PathExists(*paths[run])) continue;
        if (MoveToNewName(*paths[run], *paths[run + 1]) != MoveResult::kMoved) break;
      }
    }
  }
  std::FILE* file = OpenFile(FixedText<1024>(log.path()).c_str(), "wb");
  if (file != nullptr) std::fclose(file);
}

namespace {

std::string LineAsUtf8(std::string_view line) {
  if (auto wide = Cp932ToUtf16(line)) {
    if (auto utf8 = Utf16ToUtf8(*wide)) return *utf8;
  }
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const size_t len = IsCp932LeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
    auto wide = i + len <= line.size() ? Cp932ToUtf16(line.substr(i, len)) : std::nullopt;
    auto utf8 = wide ? Utf16ToUtf8(*wide) : std::nullopt;
    out += utf8 ? *utf8 : std::string("?");
    i += utf8 ? len : 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> ReadLogAsUtf8(const std::string& cp932Path) {
  std::string bytes;
  if (!ReadWholeFile(cp932Path, bytes)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += LineAsUtf8(line);
    out += '\n';
    start = end + 1;
  }
  return out;
}
