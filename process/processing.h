#pragma once
// Processing with explicit inputs: one report, or a drop's batch of them,
// from a settings value, the program's folders and log, the converter's time
// limit and a view. The dialog and nelvarin-cli both come through here.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "process/already_counted.h"
#include "process/batch_stop.h"
#include "process/conversion_folder.h"
#include "process/journal.h"
#include "process/log_format.h"
#include "process/process_settings.h"
#include "process/process_view.h"
#include "process/report_outcome.h"
#include "process/run_record.h"
#include "text/fixed_text.h"
#include "report/measure_info.h"
#include "report/value_check.h"
#include "spectrum/ats_index.h"

constexpr int MAX_DROP_FILES = 512;

// Whether a spectrum file that pairs with the report lies in the folder now,
// by the processing's own two looks (the index, when the run keeps one).
bool SpectrumPairs(const SpectrumWanted& wanted, SpectrumIndex* index);

// What the reports of one run share, so that each does only its own work.
struct ReportBatch {
  // The spectrum folder listed and each head read once, not for every report.
  SpectrumIndex spectra;
  // One journal record file for all the reports, emptied between them.
  JournalRecordFile journal;
  // Folders already cleared of the copies that killed runs left.
  std::set<std::u16string> swept;
  // Where the converter works for all the reports.
  ConversionFolder texts;
  // The run's record, so that the run can be taken back; null: none kept.
  RunRecordWriter* runRecord = nullptr;
  // Whether the spectrum file found for a report (code page 932) is still
  // being written; the report then waits (kReportWaiting) instead of copying
  // half a file. Null: not asked (a drop's spectrum files are long written;
  // the watch asks, as its reports arrive as the measurement ends).
  std::function<bool(std::string_view spectrumPath)> spectrumIncomplete;
  // A report that no spectrum file pairs with waits (kReportWaiting, awaited
  // empty) instead of failing: the watch's reports arrive as a measurement
  // ends, and a station may copy its spectrum files later in the day.
  bool spectrumMayArrive = false;
  // The reports counted before, and whether they are processed again; null:
  // not looked for.
  CountedReports* counted = nullptr;
  // The batch's stop, which ends the conversion of the report in its turn
  // once its grace is over; null: a conversion runs to its end or limit.
  BatchStop* stop = nullptr;
};

// A report read: its values, or the step at which reading failed. Reading
// changes nothing of the user's, so it may run ahead of the report's turn,
// on another thread.
struct ReportReading {
  int status = -1;  // 0 read, -1 failed, kReportSkipped, kReportStopped
  FailureReason failure = FailureReason::kNone;
  ValueFault valueFault;              // kValueUnreadable: which value, and what the text shows
  std::string detail;                 // as ReportOutcome::detail
  MeasureInfo info;
  // The input's claim against other runs, held until the report returns.
  std::unique_ptr<FileLock> claim;
  // The reading's log lines, written when the report's turn comes.
  PendingLog log;
};

// Reads report pdfPath (code page 932): refuses a text file, claims the input,
// has the converter turn a stand-in of it into text in texts (opened here when
// it is not yet), and parses the text; the stand-in and its text are gone
// again when it returns. With debug, boxes shows the converter's command
// first. whileWaiting is called all through the converter's run; once stop
// says so, the converter is ended and the reading is kReportStopped.
// listedAtBatchStart: as for ProcessReport.
ReportReading ReadReport(const ProcessSettings& settings, const ProcessContext& context, std::string_view pdfPath,
                         bool listedAtBatchStart, ConversionFolder& texts, MessageBoxes* debugBoxes,
                         const std::function<void()>& whileWaiting = {}, const std::function<bool()>& stop = {});

// One report PDF (code page 932) from end to end. With interactive set, a
// failure is also shown in a message box. Logs to context.log. A run of many
// reports passes one ReportBatch for all of them (ProcessBatch does); without
// one, each report searches the spectrum folder afresh.
// listedAtBatchStart: the input was there when its batch began, so that its
// absence now means another run has taken it (skipped, not failed).
// readAhead: the report's reading, done ahead of its turn (ReadReport); without
// it the report is read here.
ReportOutcome ProcessReport(const ProcessSettings& settings, const ProcessContext& context, ProcessView& view,
                           std::string_view pdfPath, bool interactive, ReportBatch* batch = nullptr,
                           bool listedAtBatchStart = false, ReportReading* readAhead = nullptr);

struct FailedReport {
  std::u16string path;
  FailureReason reason = FailureReason::kNone;
  ValueFault valueFault;  // kValueUnreadable: which value, and what the text shows
};

struct BatchResult {
  bool confirmed = false;  // false: the confirmation was cancelled, nothing looked at
  int found = 0;           // PDFs taken from the drop
  int done = 0;            // reports processed without error
  int skipped = 0;         // reports another run holds or has done (not in found)
  bool showPdfSwitchedOff = false;  // the many-PDFs question switched showing off
  std::vector<FailedReport> failures;
  // Reports left because they were counted before (not in found), with where.
  std::vector<std::pair<std::u16string, CountedAt>> counted;
  FixedText<1024> lastPath;  // the last report handed to the processing
  bool cancelled = false;    // stopped on the user's wish before every report was started
  bool noJournal = false;    // refused whole: no journal could be kept, nothing was touched
  std::vector<std::u16string> notStarted;  // the PDFs a cancel left untouched
  // Of notStarted, the one whose conversion the stop ended: not done.
  std::u16string stoppedInConversion;
};

// For each path (UTF-16), the index of an earlier path that names the same
// file (hard links, a symbolic link and its target; the same device and
// inode, or Windows file id), or -1: a file given twice is processed once.
std::vector<int> SameFileAsEarlier(const std::vector<std::u16string>& paths);

// Whether the batch takes a dropped path (UTF-16) for a report PDF.
bool TakenAsPdf(std::u16string_view dropped);

// A drop of files (full paths, UTF-16, in the shell's order) as one batch: the
// confirmation, the PDFs among the paths (at most batchLimit), the
// many-PDFs question, every report, the outcome message and the log lines.
// When the view asks for a cancel, the rest are not started and the
// converters working ahead are ended; the report in its turn is finished
// when its converter ends within the context's stopGrace, else its
// converter is ended and it is left untouched, not done. The outcome
// message and the log say so.
BatchResult ProcessBatch(ProcessSettings settings, const ProcessContext& context, ProcessView& view,
                         const std::vector<std::u16string>& dropped, int batchLimit = MAX_DROP_FILES);
