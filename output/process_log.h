#pragma once
// The processing log: "log.txt" in the work folder, one time-stamped line a
// call. Which file that is comes from the caller: a ProcessLog names it, and
// a ProcessLog made without a folder writes nowhere (a run that must leave
// no trace, such as a preview).

#include <optional>
#include <string>
#include <string_view>

#include "text/fixed_text.h"

// The log's file name in the work folder.
inline constexpr char kLogFileName[] = "log.txt";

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

// The runs kept beside the log: "log.1.txt" (the last) to "log.9.txt".
constexpr int kKeptRuns = 9;

// Empties the log at start-up (creates it when absent); silent on failure. A
// log of a run that processed a report is kept first as "log.1.txt" beside
// it, the kept runs moving one number up and the tenth run back dropped, so a
// restart never destroys the last runs' record. The log of a run that
// processed nothing is just emptied.
void EmptyLog(const ProcessLog& log);

// "log.N.txt" beside the log for run 1 to kKeptRuns; empty when the log
// writes nowhere or run is out of range.
std::string KeptLogPath(const ProcessLog& log, int run);
// "log.1.txt": the last run that processed a report.
std::string PreviousLogPath(const ProcessLog& log);

// The log at cp932Path for people: its lines in UTF-8, each ended by "\n" (a
// CR LF is one line end). A byte sequence that does not convert (a line cut
// by a crash, say) shows as '?' and the rest of its line stays. No result
// when the file cannot be read.
std::optional<std::string> ReadLogAsUtf8(const std::string& cp932Path);
