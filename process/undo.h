#pragma once
// Taking a run back (run_record.h): report by report, last first, the renamed
// PDF goes back to its input name, the spectrum copy and the per-report CSV
// go, and the run's rows leave their summaries; each only when it still holds
// what the run left there. Anything changed since is left as it is and named.
//
// An undo notes its progress in the run's record before each change, so that
// one a kill interrupts is finished at the next start, and an undone run is
// never taken back twice.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "output/process_log.h"
#include "process/run_record.h"

enum class UndoStep { kPdfBack, kSpectrumRemoved, kCsvRemoved, kRowsRemoved, kSummaryRemoved };

enum class UndoLeftReason {
  kNone,
  kChanged,      // the file no longer holds what the run left there
  kGone,         // the file is no longer there
  kNameTaken,    // the PDF's input name holds another file
  kRowNotFound,  // the row is no longer in the summary
  kRowMoved,     // the row's bytes are in the summary, but not where the run put them
  kRowEdited,    // a row of the same measurement (date, time, number) stands there with other values
  kFailed,       // the file system refused (no rights, a full disk)
  kNotAFile,     // a pipe, a device or a folder stands under the name
  kBusy,         // another program held the summary's lock past the wait (or a stop came): left for a later undo
};

struct UndoItem {
  UndoStep step = UndoStep::kPdfBack;
  std::string path;  // the file (code page 932)
  std::string to;    // kPdfBack: the name it goes back to
  int rows = 0;      // kRowsRemoved: how many rows
  // kRowEdited: the PDF the kept row is of (code page 932), and where it
  // went back to when it did.
  std::string rowPdf;
  std::string rowPdfBackTo;
  UndoLeftReason left = UndoLeftReason::kNone;
};

struct UndoOutcome {
  bool alreadyUndone = false;
  bool notBegun = false;  // the record took no note of the undo: nothing changed
  // A record whose paths lead outside the folders it names, or of an older
  // form: nothing of it is done, and it now lies here (a dry run: would).
  std::string setAside;
  std::string setAsideWhy;  // English
  int reports = 0;
  std::vector<UndoItem> done;  // taken back (a dry run: would be)
  std::vector<UndoItem> left;  // left as they are, with the reason
};

// Takes the run back; with dryRun, says what would be taken back and changes
// nothing (the record included). Logs what it does.
// A summary that another program holds locked is waited for up to lockWait.
UndoOutcome UndoRun(RunRecord& record, const ProcessLog& log, bool dryRun,
                    std::chrono::milliseconds lockWait = std::chrono::seconds(30));

// The newest of workFolder's runs that is not taken back yet; false when
// every run is (or there is none).
bool LastRunToUndo(std::string_view workFolder, RunRecord& record);

// Finishes the undos in workFolder's records that a kill interrupted;
// returns the ids of their runs.
std::vector<std::string> FinishInterruptedUndos(std::string_view workFolder, const ProcessLog& log);

// The summary's bytes without the rows (row bytes with the offset each was
// appended at). A row leaves only from the place the run put it, at a line's
// start: among twin rows (one report processed twice) the others are not the
// run's to take. A row whose place no longer holds it stays; its index goes
// into moved when its bytes stand at another line's start (the rows before
// it changed since), into notFound when they stand nowhere. A row of an older
// record, without its offset (-1), leaves where it first stands.
std::string SummaryWithoutRows(const std::string& bytes, const std::vector<std::pair<std::string, int64_t>>& rows,
                               std::vector<size_t>& notFound, std::vector<size_t>& moved);

// One item in words (UTF-8), Japanese or English.
std::string UndoItemText(const UndoItem& item, bool japanese);

// Which front end ran a run, in words (UTF-8), Japanese or English.
const char* RunFrontEndText(RunFrontEnd frontEnd, bool japanese);

// The folders (code page 932, with separator) a run's reports lie in.
std::vector<std::string> RunFolders(const RunRecord& record);
