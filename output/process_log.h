#pragma once
// The processing log: "log.txt" in the work folder, one time-stamped line a
// call. Which file that is comes from the caller: a ProcessLog names it, and
// a ProcessLog made without a folder writes nowhere (a run that must leave
// no trace, such as a preview).

#include <optional>
#include <string>
#include <string_view>

#include "report/fixed_text.h"

class ProcessLog {
 public:
  // Writes nowhere.
  ProcessLog() = default;
  // "log.txt" in workFolder (code page 932, ending with the separator; empty
  // for the current folder). A path that does not fit 1023 bytes writes nowhere.
  static ProcessLog InFolder(std::string_view workFolder);

  bool writes() const { return m_path.has_value(); }
  // The log file's path; empty when the log writes nowhere.
  std::string_view path() const { return m_path ? m_path->view() : std::string_view(); }

 private:
  std::optional<FixedText<1024>> m_path;
};

// Appends "yyyymmdd_hhhhmmss,text,number" and a CR LF; a line that cannot be
// written is dropped.
void WriteLog(const ProcessLog& log, const char* text, int number);

// Empties the log at start-up (creates it when absent); silent on failure. A
// log that holds lines is kept first as "log.1.txt" beside it, in place of
// the one kept before, so a restart never destroys the last run's record.
void EmptyLog(const ProcessLog& log);

// "log.1.txt" beside the log; empty when the log writes nowhere.
std::string PreviousLogPath(const ProcessLog& log);
