#pragma once
// printf-style log lines. A line longer than the log takes (2000 bytes) is
// cut at a character boundary instead of being lost.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "output/process_log.h"
#include "text/fixed_text.h"

constexpr size_t kLogTextMax = 2000;

__attribute__((format(printf, 3, 4))) inline void WriteLogF(const ProcessLog& log, int number, const char* format,
                                                             ...) {
  va_list args;
  va_start(args, format);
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
  va_end(args);
  text.resize(CharBoundaryPrefix(text, kLogTextMax));
  WriteLog(log, text.c_str(), number);
}
