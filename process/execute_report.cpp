// The execute stage: the plan carried out, and a failed step told in the
// report's terms.

#include "output/result_csv.h"
#include "platform/file.h"
#include "process/log_format.h"
#include "process/report_stages.h"
#include "text/narrow_path.h"

namespace {

bool IsThere(const char* path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Whether a copy that found no free name met names taken all the way to the
// last variation (rather than a copy that failed): wanted itself and its last
// branch-numbered form, with the duration before it in the duration mode.
bool AllNamesTaken(const std::string& wantedPath, DuplicateMode mode, const char* durationSec) {
  const FixedText<1024> wanted(wantedPath);
  if (!IsThere(wanted.c_str())) return false;
  NarrowPathParts parts = SplitNarrowPath(wanted.view());
  std::string last(parts.folder);
  last += parts.name;
  // Appended piece by piece: "_" + std::string(...) trips GCC 12's -Wrestrict
  // in the Windows cross build.
  if (mode == DuplicateMode::kDuration) {
    last += "_";
    last += durationSec;
  }
  last += "_99";
  last += parts.ext;
  return IsThere(last.c_str());
}

// Why the summary step failed, logged.
FailureReason SummaryStepFailure(const PlanOutcome& outcome, const std::string& summaryPath, const ProcessLog& log,
                                 ReportOutcome& result) {
  if (outcome.failure == StepFailure::kNotOurs) {
    // Another program's file under the summary's name, or ours changed by
    // hand: left exactly as it was, and named.
    WriteLogF(log, -1, "## ERR : DoProcess() / summary not in this program's form, left as it was : %s, %s",
              summaryPath.c_str(), outcome.why.c_str());
    result.produced.summary = summaryPath;
    result.detail = DetailText(summaryPath + ", " + outcome.why);
    return FailureReason::kSummaryNotOurs;
  }
  if (outcome.failure == StepFailure::kBusy) {
    WriteLogF(log, -1, "## ERR : DoProcess() / summary held by another program : %s", summaryPath.c_str());
    return FailureReason::kSummaryNotWritten;
  }
  // A row that cannot be written whole leaves the summary as it was and
  // fails the report: the user must learn that the summary lacks it.
  WriteLogF(log, -1, "## ERR : DoProcess() / WriteSummaryCSV() : %s", summaryPath.c_str());
  return FailureReason::kSummaryNotWritten;
}

}  // namespace

FailureReason ExecuteReport(const PlannedReport& planned, ReportJournal& journal, const ProcessSettings& settings,
                            const MeasureInfo& info, std::string_view destPdfText, std::string_view spectrumPath,
                            const ProcessLog& log, PlanOutcome& outcome, ReportOutcome& result) {
  const ReportPlan& plan = planned.plan;
  const bool keep = settings.renameMode == RenameMode::kKeep;
  const FixedText<1024> pdfPath(plan.input);
  FixedText<1024> destPdf(destPdfText);
  outcome = ExecutePlan(plan, {}, journal, false);
  if (!keep && !outcome.results.empty() && !outcome.results.front().empty()) destPdf.Assign(outcome.results.front());
  result.newPdf = keep ? pdfPath : destPdf;
  if (outcome.done) return FailureReason::kNone;
  const std::string& wanted = outcome.wanted[static_cast<size_t>(outcome.step)];
  if (outcome.failure == StepFailure::kNameTooLong) {
    WriteLogF(log, -1, "## ERR : DoProcess() / path too long : %s, %s", destPdf.c_str(),
              plan.steps[static_cast<size_t>(outcome.step)].ext.c_str());
    return FailureReason::kNameTooLong;
  }
  if (outcome.step == 0 && !keep) {
    WriteLogF(log, -1, "## ERR : DoProcess() / CopyFile2()-A : %s, %s", pdfPath.c_str(), wanted.c_str());
    result.detail = DetailText(wanted);
    return AllNamesTaken(wanted, settings.duplicateMode, info.durationSec.c_str()) ? FailureReason::kNameTaken
                                                                                  : FailureReason::kCopyFailed;
  }
  // A report that fails before its row changes nothing: what the plan
  // placed goes again, the PDF back under its input name.
  if (outcome.step <= planned.summaryStep && outcome.step > 0) {
    if (PutBack(plan, outcome)) {
      result.newPdf = pdfPath;
    } else {
      WriteLogF(log, -1, "## ERR : DoProcess() / what the report placed could not all be put back : %s",
                pdfPath.c_str());
    }
  }
  if (outcome.step == planned.spectrumStep) {
    const std::string spectrum(spectrumPath);
    WriteLogF(log, -1, "## ERR : DoProcess() / CopyFile2()-B : %s, %s", spectrum.c_str(), wanted.c_str());
    result.detail = DetailText(wanted);
    return AllNamesTaken(wanted, settings.duplicateMode, info.durationSec.c_str()) ? FailureReason::kSpectrumNameTaken
                                                                                  : FailureReason::kSpectrumCopyFailed;
  }
  if (outcome.step == planned.summaryStep) return SummaryStepFailure(outcome, plan.steps[static_cast<size_t>(outcome.step)].target, log, result);
  if (outcome.step == planned.csvStep) {
    if (IsSummaryPath(wanted)) {
      // Named like a month's summary (a name the move chose): not replaced,
      // and not the report's failure.
      WriteLogF(log, -1, "## ERR : DoProcess() / per-report CSV named like a summary, not written : %s",
                wanted.c_str());
    } else {
      WriteLogF(log, -1, "## ERR : DoProcess() / WriteResultCSV() : %s", wanted.c_str());
      result.detail = DetailText(wanted);
      return FailureReason::kReportCsvNotWritten;
    }
  }
  result.newPdf = keep ? pdfPath : destPdf;
  return FailureReason::kNone;
}
