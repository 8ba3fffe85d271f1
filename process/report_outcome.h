#pragma once
// What became of one report, as data: done (with the files it produced),
// failed (with a reason from the one table of reasons below, and the detail
// that tells this failure from another of the same reason), or skipped. The
// report's road makes it once; the view's messages, the command line, the
// watch's _failed.txt, the run record and the month page all read it. The
// log is written for people beside it and never read back to learn a failure.

#include <cstdint>
#include <string>
#include <string_view>

#include "process/already_counted.h"
#include "process/run_record.h"
#include "report/value_check.h"
#include "text/fixed_text.h"

// Why a report failed: the step it failed at, or what it found there.
enum class FailureReason {
  kNone,
  kNoSpectrumFolder,   // pairing on, but no spectrum folder chosen
  kNoPdf,              // no path given
  kTextInput,          // a text file was given instead of a PDF
  kPathNotNarrow,      // a path that code page 932 cannot hold
  kConverterMissing,   // the converter could not be started
  kConverterTimedOut,  // the converter ran to its time limit and left no text
  kConverterFailed,    // the converter refused the PDF (not a PDF, damaged) or ended with an error
  kTextNotReproduced,  // the converter could not write the PDF's characters once each, in order
  kNoText,             // the converter left no text
  kNoMeasurementValues,
  kValueUnreadable,    // a value is not in its column's form, or a line every report has is missing (ValueFault)
  kNoSpectrumFile,     // no spectrum file matches the report
  kNameTooLong,        // the new name does not fit a path
  kNameTaken,          // the new name and all its variations are taken
  kCopyFailed,         // the PDF could not be copied
  kSpectrumNameTaken,  // the spectrum copy's name and all its variations are taken
  kSpectrumCopyFailed,
  kSummaryNotWritten,    // the month's summary row could not be written whole
  kReportCsvNotWritten,  // the per-report CSV could not be written
  kSummaryNotOurs,       // the summary under the month's name is not one this program writes
  kSameFile,             // the same file as another input of the batch
  kJournalNotWritten,    // no record of the report could be kept: nothing was done
  kInWatchedInbox,       // the report lies in a watch's inbox: the watch processes it
};

// A reason's row of the one table: its name in the run record (never
// changed once written), its words in each language (UTF-8), and the text
// of the message box a person who started this one report sees.
struct ReasonWords {
  FailureReason reason;
  std::string_view key;
  const char* english;
  const char* japanese;
  const char16_t* box;
};

// The row of reason (kNone has one too: "done").
const ReasonWords& WordsOfReason(FailureReason reason);

// The reason a run record names; kNone for a name this version does not know.
FailureReason FailureReasonFromKey(std::string_view key);

// A code page 932 text (a path, the converter's message) for a detail
// (UTF-8): a character that does not convert shows as '?'.
std::string DetailText(std::string_view cp932);

// ReportOutcome::status of a report that another run holds, or that was there
// when the batch began and is gone now (another run has done it): neither
// done nor failed.
constexpr int kReportSkipped = 1;

// ReportOutcome::status of a report whose spectrum file is still being
// written (ReportBatch::spectrumIncomplete): nothing was done, and the report
// is to be processed again once that file is complete.
constexpr int kReportWaiting = 2;

// ReportOutcome::status (and ReportReading::status) of a report that a stop of
// its batch left before its conversion ended: nothing of it was touched, and
// it is neither done nor failed.
constexpr int kReportStopped = 3;

// ReportOutcome::status of a report whose measurement already has its row
// (ReportBatch::counted): nothing was done, and ReportOutcome::counted says
// where it was counted.
constexpr int kReportCounted = 4;

// What pairs a spectrum file with a report: the file the report names in the
// spectrum folder, or one whose head shows the report's date, time and duration.
struct SpectrumWanted {
  std::string folder;  // the spectrum folder (code page 932, with separator)
  std::string name;    // the file the report names; empty when none
  int32_t date = 0;
  int32_t time = 0;
  int32_t duration = 0;
};

struct ReportOutcome {
  int status = -1;  // 0 done, -1 failed, as DoProcess returns; kReportSkipped, kReportWaiting, kReportStopped,
                    // kReportCounted
  FailureReason failure = FailureReason::kNone;
  ValueFault valueFault;  // kValueUnreadable: which value, and what the text shows
  // What tells this failure from another of its reason, for whoever digs
  // (UTF-8): the converter's own message, the summary and why it is not
  // ours, the name that could not be had. Empty when the reason says it all.
  std::string detail;
  std::string awaited;  // kReportWaiting: the spectrum file (code page 932); empty: none pairs yet
  // kReportWaiting with awaited empty: what a spectrum file that pairs with
  // the report must show (ReportBatch::spectrumMayArrive).
  SpectrumWanted wanted;
  CountedAt counted;        // kReportCounted: where the report was counted before
  FixedText<1024> newPdf;  // the renamed PDF (the input in rename mode kKeep)
  // What a done report produced, for the run's record (undo).
  RecordedReport produced;
};
