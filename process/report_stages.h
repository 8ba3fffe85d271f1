#pragma once
// The road of one report in its stages, each in a file named after it:
// read (read_report.cpp), check (check_report.cpp), pair
// (pair_spectrum.cpp), name (name_report.cpp), plan (plan_report.cpp),
// execute (execute_report.cpp) and record (record_report.h).
// ProcessReport (process_report.cpp) takes a report through them; each
// stage that fails says why with a FailureReason and logs its own line.

#include <string>
#include <string_view>

#include "process/plan_executor.h"
#include "process/processing.h"
#include "process/report_plan.h"

// ---------------------------------------------------------------- check

// What refuses a report before it is read: no spectrum folder to pair with,
// no path, a path in a watch's inbox. kNone when it may be read.
FailureReason CheckReportStart(const ProcessSettings& settings, std::string_view pdfPath, const ProcessLog& log);

// The converter's text of the report (converterText, code page 932) parsed
// into reading.info and every value held against the text. kNone when the
// values may go into a row; the failure's log line is in reading.log.
// textPath: the name the log gives the text.
FailureReason CheckConvertedText(const std::string& converterText, const FixedText<1024>& textPath, bool textNamed,
                                 std::string_view pdfPath, ReportReading& reading);

// ---------------------------------------------------------------- pair

struct PairedSpectrum {
  FixedText<1024> path;         // empty with pairing off
  FixedText<1024> temperature;  // "-" with pairing off
  // With path empty and kReportWaiting: what a spectrum file that pairs with
  // the report must show when it arrives (ReportBatch::spectrumMayArrive).
  SpectrumWanted wanted;
};

// The spectrum file of the report, its name put into info. 0, -1 when none
// matches (logged), or kReportWaiting when it is still being written or, in
// a batch whose spectrum files may still arrive, when none pairs yet.
int PairSpectrum(const ProcessSettings& settings, MeasureInfo& info, ReportBatch* batch, const ProcessLog& log,
                 PairedSpectrum& paired);

// ---------------------------------------------------------------- name

// The renamed PDF's path beside the input (code page 932): the new name made
// from the record by the rename mode and normalised. false, logged, when it
// does not fit a path.
bool NewPdfPath(const ProcessSettings& settings, const MeasureInfo& info, std::string_view pdfPath,
                const ProcessLog& log, FixedText<1024>& destPdf);

// ---------------------------------------------------------------- plan

// What the plan needs to know of the disk, looked at once before it is made.
struct ReportOnDisk {
  FileProof inputProof;
  std::string reportFolder;    // resolved, with separator
  std::string workFolder;      // resolved, with separator
  std::string spectrumFolder;  // resolved, with separator; empty with pairing off
  bool inputIsLink = false;    // the input is a symbolic link: copied from, and only the link removed
};

// Looks at the disk for the plan of input; false when the input or a folder
// cannot be read.
bool LookAtDisk(const ProcessSettings& settings, std::string_view input, std::string_view destPdf,
                std::string_view spectrumPath, std::string_view workFolder, ReportOnDisk& disk);

struct PlannedReport {
  ReportPlan plan;
  int spectrumStep = -1;
  int summaryStep = -1;
  int csvStep = -1;
  FailureReason failure = FailureReason::kNone;  // kNameTooLong: a derived name does not fit
  std::string csvNamedLikeSummary;               // a per-report CSV left out, as it would replace the summary
};

// The plan of a read report: a pure function of the record, the settings,
// the names made and what LookAtDisk saw. The row goes to summaryPath.
PlannedReport PlanReport(const ProcessSettings& settings, const MeasureInfo& info, std::string_view input,
                         std::string_view destPdf, std::string_view spectrumPath, const std::string& summaryPath,
                         const std::string& row, const ReportOnDisk& disk);

// ---------------------------------------------------------------- execute

// Carries the plan out (plan_executor.h) and, when a step fails, puts back
// what the plan placed before its row and tells why. result.newPdf names the
// PDF as it stands afterwards; outcome is the executor's.
// destPdf: the renamed PDF's path as the name stage made it. The failure's
// detail goes into result.detail.
FailureReason ExecuteReport(const PlannedReport& planned, ReportJournal& journal, const ProcessSettings& settings,
                            const MeasureInfo& info, std::string_view destPdf, std::string_view spectrumPath,
                            const ProcessLog& log, PlanOutcome& outcome, ReportOutcome& result);

// ---------------------------------------------------------------- record

// What a done report produced, into result.produced for the run's record
// (undo): the PDF holds the input's bytes, the CSV the bytes the plan wrote.
void NoteProduced(const PlannedReport& planned, const PlanOutcome& outcome, bool kept, ReportOutcome& result);
