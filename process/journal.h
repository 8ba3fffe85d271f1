#pragma once
// The journal of reports in progress, so that a run killed half-way through a
// report is completed by the next start instead of being repeated.
//
// One record per report, a file in the work folder's "journal" folder, locked
// by the run that writes it and removed when the report returns, whatever its
// outcome: only a killed run leaves one. Records are append-only lines
// "key=hex value"; each line is one write. What a record holds, in order:
//   input, size, time          the report PDF, before anything is done to it
//   usertxt, usertxt-back      where a text file of the user's own was set
//                              aside; put back
//   converter                  the converter is about to run
//   mode, dup, duration, dest, ats, summary, row-text, csv, then plan
//                              after reading: everything the outputs need
//   pdf-try / pdf              the temporary sibling and the name about to take
//                              it; the name the PDF got
//   ats-try / ats-done         the same for the spectrum copy
//   row-at / row               the summary's length before the append; done
//   csv-done                   the per-report CSV written
// A record that cannot be read is set aside (renamed ".unreadable"), never
// trusted in part.

#include <string>
#include <string_view>
#include <vector>

#include "output/process_log.h"
#include "platform/file_lock.h"
#include "report/fixed_text.h"

class ReportJournal {
 public:
  ReportJournal() = default;
  ~ReportJournal();
  ReportJournal(const ReportJournal&) = delete;
  ReportJournal& operator=(const ReportJournal&) = delete;

  // Starts the record of inputPath (code page 932) in workFolder (ending with
  // the separator). false when no record can be written; the report then goes
  // on without one.
  bool Begin(std::string_view workFolder, std::string_view inputPath);
  void Note(std::string_view key, std::string_view value = {});
  // A temporary sibling (UTF-16) about to be moved to candidate.
  void NoteTry(std::string_view key, const std::u16string& tempPath, const FixedText<1024>& candidate);
  bool Active() const { return m_lock.Held(); }

 private:
  FileLock m_lock;
  std::u16string m_path;
};

// A text file of the user's own that stands where the converter writes the
// report's text: moved to a hidden sibling before the converter runs, and put
// back when this object goes, whatever the report's outcome.
class UserTextAside {
 public:
  UserTextAside() = default;
  ~UserTextAside();
  UserTextAside(const UserTextAside&) = delete;
  UserTextAside& operator=(const UserTextAside&) = delete;
  // 0 when nothing stands at textPath or it was set aside; -1 when it stands
  // there and cannot be moved.
  int SetAside(std::string_view textPath, ReportJournal& journal);

 private:
  std::string m_textPath;
  std::string m_aside;
  ReportJournal* m_journal = nullptr;
};

struct RecoveryOutcome {
  std::vector<std::string> recovered;  // input paths of the reports completed
  std::vector<std::string> setAside;   // records that could not be read, where they now lie
};

// Completes what killed runs left in workFolder's journal: a whole copy whose
// input is still there (bytes equal) -> the input is removed; a missing
// spectrum copy -> made; a missing summary row -> appended; a set-aside text
// of the user's -> put back. Logs one line per completed report. Records that
// another running instance holds are left to it.
RecoveryOutcome RecoverInterruptedReports(const ProcessLog& log, std::string_view workFolder);

// The message that names a record set aside (UTF-16).
std::u16string SetAsideMessage(const std::string& asidePath);

// Lower-case hex of bytes, and back (false on anything else).
std::string HexText(std::string_view bytes);
bool FromHexText(std::string_view hex, std::string& bytes);
