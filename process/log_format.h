#pragma once
// printf-style log lines. A line longer than the log takes (2000 bytes) is
// cut at a character boundary instead of being lost.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "output/process_log.h"
#include "report/fixed_text.h"

constexpr size_t kLogTextMax = 2000;

// The text of a log line from a printf format, cut to what the log takes.
inline std::string FormatLogText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  text.resize(CharBoundaryPrefix(text, kLogTextMax));
  return text;
}

__attribute__((format(printf, 3, 4))) inline void WriteLogF(const ProcessLog& log, int number, const char* format,
                                                             ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLogText(format, args);
  va_end(args);
  WriteLog(log, text.c_str(), number);
}

// Log lines of work done ahead of its turn (a report read on another thread),
// kept until the report's turn comes, so that its lines stand together and
// in the order of the batch.
class PendingLog {
 public:
  __attribute__((format(printf, 3, 4))) void Add(int number, const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_lines.emplace_back(FormatLogText(format, args), number);
    va_end(args);
  }
  // Writes the kept lines, in order, and forgets them.
  void WriteTo(const ProcessLog& log) {
    for (const auto& [text, number] : m_lines) WriteLog(log, text.c_str(), number);
    m_lines.clear();
  }

 private:
  std::vector<std::pair<std::string, int>> m_lines;
};
