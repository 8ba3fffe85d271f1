#include "process/record_report.h"

#include "platform/codepage.h"
#include "output/result_csv.h"
#include "process/failure_text.h"
#include "process/report_stages.h"
#include "text/narrow_path.h"

void RecordOutcome(const ReportOutcome& outcome, std::string_view input, const ProcessContext& context,
                   ReportBatch* batch) {
  if (batch == nullptr) return;
  // A report placed now is counted: a copy of it later in the run is not.
  if (outcome.status == 0 && batch->counted != nullptr) batch->counted->Note(outcome.produced);
  if (batch->runRecord == nullptr) return;
  if (outcome.status == 0) {
    batch->runRecord->Add(outcome.produced);
    return;
  }
  if (outcome.status != -1 && outcome.status != kReportSkipped) return;
  RecordedOutcome recorded;
  recorded.input = std::string(input);
  if (outcome.status == kReportSkipped) {
    recorded.kind = RecordedKind::kSkipped;
  } else {
    recorded.kind = RecordedKind::kFailed;
    recorded.reason = std::string(WordsOfReason(outcome.failure).key);
    // The month page is Japanese, as every text of the program: the words
    // the dialog and a Japanese terminal show for this very failure.
    recorded.words = FailureText(outcome, context, FailureLanguage::kJapanese);
    recorded.detail = outcome.detail;
  }
  batch->runRecord->Add(recorded);
}

std::u16string FailureBoxText(const ReportOutcome& outcome, std::string_view input) {
  std::u16string text = WordsOfReason(outcome.failure).box;
  switch (outcome.failure) {
    case FailureReason::kValueUnreadable:
      // The person is told which value, and what the report shows there.
      text += u"\n" + Utf8ToUtf16(ValueFaultText(outcome.valueFault)).value_or(u"") + u"。";
      break;
    case FailureReason::kSummaryNotOurs:
      // Named, so that it can be found and looked at.
      text += u"\n" + SjisToWide(outcome.produced.summary).value_or(std::u16string());
      break;
    case FailureReason::kConverterTimedOut:
    case FailureReason::kConverterFailed:
    case FailureReason::kTextNotReproduced:
    case FailureReason::kNoText:
    case FailureReason::kNoMeasurementValues: {
      // The one-shot's window is gone when the box shows: the box alone
      // says which file it was.
      const NarrowPathParts parts = SplitNarrowPath(input);
      text += u"\n" + SjisToWide(std::string(parts.name) + std::string(parts.ext)).value_or(u"?");
      break;
    }
    default: break;
  }
  return text;
}

void NoteProduced(const PlannedReport& planned, const PlanOutcome& outcome, bool kept, ReportOutcome& result) {
  const ReportPlan& plan = planned.plan;
  const std::vector<PlanStep>& steps = plan.steps;
  RecordedReport& produced = result.produced;
  produced.input = plan.input;
  produced.kept = kept;
  produced.folder = plan.reportFolder;
  produced.pdf = {result.newPdf.str(), plan.inputProof.size, plan.inputProof.fingerprint,
                  kept ? plan.inputProof.id : outcome.resultIds.front()};
  const auto at = [](int step) { return static_cast<size_t>(step); };
  if (planned.spectrumStep >= 0 && FingerprintFile(outcome.results[at(planned.spectrumStep)], produced.spectrum))
    produced.spectrum.id = outcome.resultIds[at(planned.spectrumStep)];
  produced.summary = steps[at(planned.summaryStep)].target;
  produced.row = steps[at(planned.summaryStep)].bytes;
  produced.rowAt = outcome.rowAt;
  produced.madeSummary = outcome.rowAt == static_cast<int64_t>(ResultCsvHeadingLines().size());
  if (planned.csvStep >= 0) {
    const std::string& csvBytes = steps[at(planned.csvStep)].bytes;
    produced.csv = {outcome.results[at(planned.csvStep)], static_cast<int64_t>(csvBytes.size()),
                    ContentFingerprint(csvBytes), outcome.resultIds[at(planned.csvStep)]};
  }
}
