#include "output/process_log.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/dir_watch.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/sjis.h"

ProcessLog ProcessLog::InFolder(std::string_view workFolder) {
  ProcessLog log;
  FixedText<1024> path;
  if (path.Assign(workFolder) && path.Append("log.txt")) log.m_path = path;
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

std::string PreviousLogPath(const ProcessLog& log) {
  if (!log.writes()) return std::string();
  std::string path(log.path());
  return path.substr(0, path.size() - std::string_view("log.txt").size()) + "log.1.txt";
}

void EmptyLog(const ProcessLog& log) {
  if (!log.writes()) return;
  // The last run's lines move aside; an empty log leaves the kept one alone.
  std::FILE* current = OpenFile(FixedText<1024>(log.path()).c_str(), "rb");
  if (current != nullptr) {
    const bool hasLines = std::fgetc(current) != EOF;
    std::fclose(current);
    auto from = SjisToWide(log.path());
    auto to = SjisToWide(PreviousLogPath(log));
    if (hasLines && from && to && !from->empty() && !to->empty()) {
      RemoveFile(*to);
      MoveToNewName(*from, *to);
    }
  }
  std::FILE* file = OpenFile(FixedText<1024>(log.path()).c_str(), "wb");
  if (file != nullptr) std::fclose(file);
}
