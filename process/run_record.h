#pragma once
// What a run did, kept so that it can be taken back (undo.h): for each report
// the names it produced and what they held, the summary row and where it was
// appended. One file per run in the work folder's "runs" folder, named by the
// run's start so that names sort by time; those of the last 30 days are kept.
//
// A record is append-only lines "key=hex value". A report's lines go in one
// write and count only with their closing line, so a run killed while writing
// them loses that report's entry, never confuses it with another's. An undo
// notes its progress in the same file (durably), so that a kill during an
// undo is finished at the next start and a second undo changes nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/month_page.h"
#include "platform/file_ops.h"
#include "process/process_settings.h"


// A run stays undoable for this many days after its start: a month's
// summary is usually checked within the month that follows.
constexpr int kRunsKeptDays = 30;

// A file a run produced, as it left it: an undo removes or moves only the
// very file (its id) with the same bytes.
struct ProducedFile {
  std::string path;  // code page 932; empty when the run produced none
  int64_t size = -1;
  uint64_t fingerprint = 0;
  FileId id;  // none ({0, 0}) in a record of an older form
  bool operator==(const ProducedFile& other) const = default;
};

struct RecordedReport {
  // The folder the report lay in, as the system resolved it (code page 932,
  // with separator): every file of the report lies directly in it. Empty in
  // a record of an older form, which an undo only sets aside.
  std::string folder;
  std::string input;  // the report PDF's path before the run (code page 932)
  bool kept = false;  // the PDF kept its name (rename mode keep)
  ProducedFile pdf;   // the renamed PDF (the input itself when kept)
  ProducedFile spectrum;
  std::string summary;  // the month's summary the row went to
  std::string row;      // the row's bytes, line end included
  int64_t rowAt = -1;   // where the row begins in the summary
  bool madeSummary = false;  // the summary was made by this row's append
  ProducedFile csv;
  bool operator==(const RecordedReport& other) const = default;
};

// An undo's note about one summary: what the summary held before the rows
// left it and what it holds after, so that an undo finished at the next
// start knows its own edit.
struct SummaryEditNote {
  std::string summary;
  uint64_t before = 0;
  uint64_t after = 0;
  bool removed = false;
  // The sizes before and after the edit (-1: not noted): rows appended since
  // leave either at the file's start.
  int64_t afterSize = -1;
  int64_t beforeSize = -1;
};

// A report of the run that was not done, as its outcome said (the done ones
// are the run's reports). Kept from the record's version 2 on.
enum class RecordedKind { kFailed, kSkipped };
struct RecordedOutcome {
  RecordedKind kind = RecordedKind::kFailed;
  std::string input;   // the report PDF's path (code page 932)
  std::string reason;  // the reason's key in the table of reasons (report_outcome.h)
  std::string words;   // the reason in words as the run said it (UTF-8, Japanese)
  std::string detail;  // what tells this failure from another of its reason (UTF-8)
  bool operator==(const RecordedOutcome& other) const = default;
};

// The version a record's head names; a record without the line is of
// version 1 (done reports only).
constexpr int kRunRecordVersion = 2;

struct RunRecord {
  std::string path;  // the record file (code page 932)
  std::string id;    // its name without ".run": yyyymmdd-hhmmss-, a count within the second, random
  int64_t time = 0;  // seconds since 1970, local time as the id shows it
  RunFrontEnd frontEnd = RunFrontEnd::kProcess;
  int version = 1;
  std::vector<RecordedReport> reports;
  std::vector<RecordedOutcome> outcomes;  // the reports not done, in their order
  bool undoBegun = false;
  std::vector<int> undoneReports;  // indexes taken back by an undo
  std::vector<SummaryEditNote> summaryEdits;
  bool undone = false;
};

// A fingerprint of bytes: tells one file's content from another's, not from
// a forgery.
uint64_t ContentFingerprint(std::string_view bytes);

// The size, fingerprint and id of the regular file at path; false when it
// cannot be read (missing included) or is no regular file (a pipe, a device,
// a folder, a symbolic link: never opened, so never waited on).
bool FingerprintFile(const std::string& path, ProducedFile& file);

// The runs folder of workFolder (ending with the separator), with its
// separator.
std::string RunsFolder(std::string_view workFolder);

// Keeps the record of one run as it goes. Nothing is written until the first
// report is added: a run that did nothing leaves no record.
class RunRecordWriter {
 public:
  RunRecordWriter() = default;
  // Starts a record in workFolder's runs folder; false when the folder cannot
  // be made (the run goes on without a record).
  bool Begin(std::string_view workFolder, RunFrontEnd frontEnd);
  // Before a report's plan is carried out: the record's head on disk, its
  // name too, so that the plan can name the record its entry goes to (also
  // when the next start completes it). The record's path, or empty when the
  // run keeps none.
  std::string Announce();
  // The report's entry, on disk before this returns: only then may the
  // journal's record of the report go.
  void Add(const RecordedReport& report);
  // A report that failed or was skipped: the month page lists the failures.
  void Add(const RecordedOutcome& outcome);
  bool Active() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_workFolder;
  std::string m_path;
  std::string m_head;
  bool m_written = false;
};

// The record lines of one report.
std::string RecordedReportLines(const RecordedReport& report);

struct ReportPlan;
struct PlanOutcome;
// What a plan carried out to its end produced, as the run's record keeps it.
RecordedReport ReportOfPlan(const ReportPlan& plan, const PlanOutcome& outcome);

// Adds the entry of a report that a recovery completed to the record at
// recordPath (code page 932), one of workFolder's runs, unless it holds the
// report's entry already (the first run wrote it before the cut took the
// journal's emptying away). On disk when this returns true.
bool AddRecoveredReport(std::string_view workFolder, const std::string& recordPath, const RecordedReport& report);

// A record from its bytes; false when the head is not a run's. Lines after a
// torn or unreadable line are ignored, as is a report without its closing
// line.
bool ParseRunRecord(std::string_view bytes, RunRecord& record);

// The records of workFolder's runs, newest first; unreadable ones are left
// out, and so are those without a done report unless withoutDone (a run
// whose reports all failed has nothing to take back).
std::vector<RunRecord> ListRuns(std::string_view workFolder, bool withoutDone = false);

// The failures that workFolder's runs kept, oldest first, for the month
// page: a report that a later run did is no longer one.
std::vector<FailureNote> RecordedFailures(std::string_view workFolder);

// The run's local start time as its id carries it: "2012-04-08 09:05:03".
std::string RunStartText(const RunRecord& record);

// Loads one record by id; false when there is none.
bool LoadRun(std::string_view workFolder, std::string_view id, RunRecord& record);

// An undo's progress, each note on disk before it returns: begun, one
// report taken back, one summary about to be edited, finished.
bool NoteUndoBegun(const RunRecord& record);
bool NoteReportUndone(const RunRecord& record, int index);
bool NoteSummaryEdit(const RunRecord& record, const SummaryEditNote& edit);
bool NoteUndoEnd(const RunRecord& record);

// Removes the records of runs that started before the day kRunsKeptDays
// before today (year, month, day of the local date).
void PruneRuns(std::string_view workFolder, int year, int month, int day);
