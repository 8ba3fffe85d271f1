#pragma once
// What the converter must write for a report text set by nelvarin-make-report
// from its UTF-8 source: the same lines in code page 932 with CR LF ends. No
// result when the source does not fit code page 932.

#include <optional>
#include <string>

#include "platform/codepage.h"

inline std::optional<std::string> ExpectedConverterText(const std::string& utf8) {
  std::string lines;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    lines += utf8.substr(start, end - start) + "\r\n";
    start = end + 1;
  }
  auto wide = Utf8ToUtf16(lines);
  return wide ? Utf16ToCp932Folded(*wide) : std::nullopt;
}
