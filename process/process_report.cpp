// The processing driver: one report PDF from end to end, through the stages
// of report_stages.h.

#include <algorithm>
#include <optional>
#include <string>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "process/launch.h"
#include "process/log_format.h"
#include "process/record_report.h"
#include "process/report_stages.h"
#include "process/unique_copy.h"
#include "text/narrow_path.h"

namespace {

// The report's outcome as it ends: told to the person who started this one
// report when it failed, kept in the run's record.
class Ending {
 public:
  Ending(ReportOutcome& result, const FixedText<1024>& pdfPath, const ProcessContext& context, ProcessView& view,
         bool interactive, ReportBatch* batch)
      : m_result(result), m_pdfPath(pdfPath), m_context(context), m_view(view), m_interactive(interactive),
        m_batch(batch) {}
  // Ends the report as failed; earlier steps are safe to leave as they are.
  ReportOutcome Fail(FailureReason reason, std::string detail = std::string()) {
    m_result.status = -1;
    m_result.failure = reason;
    m_result.detail = std::move(detail);
    if (m_interactive) m_view.ShowMessage(MessageKind::kError, FailureBoxText(m_result, m_pdfPath.view()));
    return End();
  }
  ReportOutcome End(int status) {
    m_result.status = status;
    return End();
  }

 private:
  ReportOutcome End() {
    RecordOutcome(m_result, m_pdfPath.view(), m_context, m_batch);
    return m_result;
  }
  ReportOutcome& m_result;
  const FixedText<1024>& m_pdfPath;
  const ProcessContext& m_context;
  ProcessView& m_view;
  bool m_interactive;
  ReportBatch* m_batch;
};

// Whether a run that died while it held this report has left its plan, now
// completed: the report is not placed a second time.
bool CompletedFromAnAbandonedPlan(const FixedText<1024>& pdfPath, const ProcessLog& log, ReportBatch* batch) {
  if (batch == nullptr || !batch->journal.Held()) return false;
  const RecoveryOutcome late = RecoverAbandonedRecords(log, batch->journal);
  if (std::find(late.recovered.begin(), late.recovered.end(), pdfPath.str()) == late.recovered.end()) return false;
  WriteLogF(log, 0, "DoProcess() / completed from an interrupted run's journal, not processed again : %s",
            pdfPath.c_str());
  return true;
}

// One measurement, one row: a report counted before is left as it is,
// unless the run was asked to process it again. true when it is left;
// result then says where it was counted.
bool LeftAsCounted(const FixedText<1024>& pdfPath, const MeasureInfo& info, ReportBatch* batch, const ProcessLog& log,
                   ReportOutcome& result) {
  if (batch == nullptr || batch->counted == nullptr) return false;
  const std::string summary = SummaryCSVPath(std::string(SplitNarrowPath(pdfPath.view()).folder).c_str(), info.date);
  auto at = summary.empty() ? std::nullopt : batch->counted->Find(pdfPath.view(), summary, BuildResultRow(info, "-"));
  if (!at) return false;
  if (batch->counted->ProcessAgain(pdfPath.view(), *at)) {
    WriteLogF(log, 0, "DoProcess() / already counted, processed again as asked : %s", pdfPath.c_str());
    return false;
  }
  WriteLogF(log, 0, "DoProcess() / already counted, not processed again : %s, %s, %ld", pdfPath.c_str(),
            at->summary.empty() ? at->samePdf.c_str() : at->summary.c_str(), static_cast<long>(at->line));
  result.status = kReportCounted;
  result.counted = *at;
  return true;
}

// Everything after the reading: pair, name, plan, execute, record.
ReportOutcome PlaceReport(const ProcessSettings& settings, const ProcessContext& context, const FixedText<1024>& pdfPath,
                          MeasureInfo& info, ReportBatch* batch, ReportOutcome& result, Ending& ending) {
  const ProcessLog& log = context.log;
  // What this report does is noted as it happens, so that a killed run is
  // completed by the next start. Declared before everything that acts on
  // files, it goes last.
  ReportJournal journal;
  if (!journal.Begin(context.folders.workFolder.view(), pdfPath.view(), batch != nullptr ? &batch->journal : nullptr)) {
    // Without a record a kill would leave the report half done for good.
    WriteLogF(log, -1, "## ERR : DoProcess() / journal not written : %s", context.folders.workFolder.c_str());
    return ending.Fail(FailureReason::kJournalNotWritten);
  }
  PairedSpectrum spectrum;
  const int paired = PairSpectrum(settings, info, batch, log, spectrum);
  if (paired == kReportWaiting) {
    result.awaited = spectrum.path.str();
    result.wanted = spectrum.wanted;
    result.status = kReportWaiting;
    return result;
  }
  if (paired != 0) return ending.Fail(FailureReason::kNoSpectrumFile);
  FixedText<1024> destPdf;
  if (!NewPdfPath(settings, info, pdfPath.view(), log, destPdf)) return ending.Fail(FailureReason::kNameTooLong);
  const FixedText<1024> destFolder(SplitNarrowPath(destPdf.view()).folder);
  // Copies that a killed run left half-written under temporary names go
  // before this report's copies are made beside them, once a batch.
  if (auto folderWide = SjisToWide(destFolder.view())) {
    if (batch == nullptr || batch->swept.insert(*folderWide).second) RemoveStaleTempSiblings(*folderWide);
  }
  const std::string summaryPath = SummaryCSVPath(destFolder.c_str(), info.date);
  if (summaryPath.empty()) {
    WriteLogF(log, -1, "## ERR : DoProcess() / WriteSummaryCSV() : %s", summaryPath.c_str());
    return ending.Fail(FailureReason::kSummaryNotWritten);
  }
  ReportOnDisk disk;
  if (!LookAtDisk(settings, pdfPath.view(), destPdf.view(), spectrum.path.view(), context.folders.workFolder.view(),
                  disk)) {
    WriteLogF(log, -1, "## ERR : DoProcess() / input not readable : %s", pdfPath.c_str());
    return ending.Fail(FailureReason::kCopyFailed);
  }
  // Everything this report changes, written down before the first change;
  // the executor carries it out, and after a kill the next start carries out
  // the rest of it the same way.
  const PlannedReport planned = PlanReport(settings, info, pdfPath.view(), destPdf.view(), spectrum.path.view(),
                                           summaryPath, BuildResultRow(info, spectrum.temperature.c_str()), disk);
  if (planned.failure == FailureReason::kNameTooLong) {
    WriteLogF(log, -1, "## ERR : DoProcess() / path too long : %s, %s", destPdf.c_str(), "ats");
    return ending.Fail(FailureReason::kNameTooLong);
  }
  if (!planned.csvNamedLikeSummary.empty()) {
    WriteLogF(log, -1, "## ERR : DoProcess() / per-report CSV named like a summary, not written : %s",
              planned.csvNamedLikeSummary.c_str());
  }
  // Every outside file the plan depends on is checked before its first step,
  // so that a report refused for it leaves the folder as it was.
  std::string whyNotOurs;
  if (!SummaryMayTakeARow(summaryPath.c_str(), whyNotOurs)) {
    WriteLogF(log, -1, "## ERR : DoProcess() / summary not in this program's form, left as it was : %s, %s",
              summaryPath.c_str(), whyNotOurs.c_str());
    result.produced.summary = summaryPath;
    return ending.Fail(FailureReason::kSummaryNotOurs, DetailText(summaryPath + ", " + whyNotOurs));
  }
  if (!journal.WritePlan(planned.plan, batch != nullptr && batch->runRecord != nullptr ? batch->runRecord->Announce() : "")) {
    WriteLogF(log, -1, "## ERR : DoProcess() / journal not written : %s", context.folders.workFolder.c_str());
    return ending.Fail(FailureReason::kJournalNotWritten);
  }
  PlanOutcome outcome;
  const FailureReason failed =
      ExecuteReport(planned, journal, settings, info, destPdf.view(), spectrum.path.view(), log, outcome, result);
  if (failed != FailureReason::kNone) return ending.Fail(failed, result.detail);
  NoteProduced(planned, outcome, settings.renameMode == RenameMode::kKeep, result);
  ending.End(0);
  if (settings.showPdf && settings.renameMode != RenameMode::kKeep) ShellOpen(result.newPdf.c_str());
  WriteLogF(log, 0, "DoProcess() Out : %s", pdfPath.c_str());
  return result;
}

}  // namespace

ReportOutcome ProcessReport(const ProcessSettings& settings, const ProcessContext& context, ProcessView& view,
                            std::string_view pdfPathText, bool interactive, ReportBatch* batch,
                            bool listedAtBatchStart, ReportReading* readAhead) {
  ReportOutcome result;
  const ProcessLog& log = context.log;
  FixedText<1024> pdfPath;
  pdfPath.AssignCut(pdfPathText);
  Ending ending(result, pdfPath, context, view, interactive, batch);

  WriteLogF(log, 0, "DoProcess() In : %s", pdfPath.c_str());
  const FailureReason refused = CheckReportStart(settings, pdfPath.view(), log);
  if (refused != FailureReason::kNone) return ending.Fail(refused);

  ConversionFolder ownTexts;
  ReportReading readHere;
  if (readAhead == nullptr) {
    std::function<bool()> stop;
    if (batch != nullptr && batch->stop != nullptr) stop = [batch] { return batch->stop->GraceOver(); };
    readHere = ReadReport(settings, context, pdfPath.view(), listedAtBatchStart,
                          batch != nullptr ? batch->texts : ownTexts, &view, [&view] { view.KeepResponsive(); }, stop);
  }
  ReportReading& reading = readAhead != nullptr ? *readAhead : readHere;
  reading.log.WriteTo(log);
  if (reading.status == kReportStopped) {
    result.status = kReportStopped;
    return result;
  }
  if (reading.status == kReportSkipped) return ending.End(kReportSkipped);
  if (reading.status != 0) {
    result.valueFault = reading.valueFault;
    return ending.Fail(reading.failure, reading.detail);
  }
  if (CompletedFromAnAbandonedPlan(pdfPath, log, batch)) return ending.End(kReportSkipped);
  if (LeftAsCounted(pdfPath, reading.info, batch, log, result)) return result;
  return PlaceReport(settings, context, pdfPath, reading.info, batch, result, ending);
}
