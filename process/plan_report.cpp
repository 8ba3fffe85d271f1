// The plan stage: everything a report changes, written down before the
// first change, as a function of the read report, the settings and what
// the disk showed, so that it can be made and looked at without a converter.

#include <optional>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "process/ownership.h"
#include "process/report_stages.h"
#include "process/unique_copy.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

bool LookAtDisk(const ProcessSettings& settings, std::string_view input, std::string_view destPdf,
                std::string_view spectrumPath, std::string_view workFolder, ReportOnDisk& disk) {
  // The plan names its folders as the system resolves them: a recovery acts
  // only on files that lie directly in them.
  if (!ProveFile(input, disk.inputProof) || !ResolvedFolder(SplitNarrowPath(destPdf).folder, disk.reportFolder) ||
      !ResolvedFolder(workFolder, disk.workFolder) ||
      (settings.atsPairing && !ResolvedFolder(SplitNarrowPath(spectrumPath).folder, disk.spectrumFolder))) {
    return false;
  }
  if (settings.renameMode != RenameMode::kKeep) {
    FileId named, reached;
    const auto inputWide = SjisToWide(input);
    disk.inputIsLink =
        inputWide && FileIdOf(*inputWide, named) && FileIdOf(*inputWide, reached, true) && !(named == reached);
  }
  return true;
}

PlannedReport PlanReport(const ProcessSettings& settings, const MeasureInfo& info, std::string_view input,
                         std::string_view destPdf, std::string_view spectrumPath, const std::string& summaryPath,
                         const std::string& row, const ReportOnDisk& disk) {
  PlannedReport planned;
  ReportPlan& plan = planned.plan;
  plan.input = std::string(input);
  plan.inputProof = disk.inputProof;
  plan.reportFolder = disk.reportFolder;
  plan.workFolder = disk.workFolder;
  plan.spectrumFolder = disk.spectrumFolder;
  const bool keep = settings.renameMode == RenameMode::kKeep;
  const DuplicateMode duplicateMode = settings.duplicateMode;
  // Steps whose names follow the PDF's: from the move's result, or in rename
  // mode kKeep from the normalised name.
  auto derived = [&](PlanStep step, const char* ext) -> std::optional<PlanStep> {
    if (!keep) {
      step.targetOf = 0;
      step.ext = ext;
      return step;
    }
    FixedText<1024> name(destPdf);
    if (ReplaceExtension(name, ext) != 0) return std::nullopt;
    step.target = name.str();
    return step;
  };
  if (!keep) {
    // The PDF moves to its new name in one step, so that no moment shows it
    // under two names or none; a symbolic link is copied from (and only the
    // link removed), so that the report never becomes a link to elsewhere.
    plan.steps.push_back({.kind = disk.inputIsLink ? StepKind::kCopy : StepKind::kMove, .source = plan.input,
                          .target = std::string(destPdf), .duplicateMode = duplicateMode,
                          .duration = info.durationSec.str()});
  }
  if (settings.atsPairing) {
    auto step = derived({.kind = StepKind::kCopy, .source = std::string(spectrumPath), .duplicateMode = duplicateMode,
                         .duration = info.durationSec.str()},
                        "ats");
    if (!step) {
      planned.failure = FailureReason::kNameTooLong;
      return planned;
    }
    planned.spectrumStep = static_cast<int>(plan.steps.size());
    plan.steps.push_back(*step);
  }
  planned.summaryStep = static_cast<int>(plan.steps.size());
  plan.steps.push_back({.kind = StepKind::kAppendRow, .target = summaryPath, .bytes = row});
  if (settings.perReportCsv) {
    auto step = derived({.kind = StepKind::kWriteWhole, .duplicateMode = duplicateMode,
                         .duration = info.durationSec.str(), .bytes = WholeResultCsv(row)},
                        "csv");
    if (step && !(keep && IsSummaryPath(step->target))) {
      planned.csvStep = static_cast<int>(plan.steps.size());
      plan.steps.push_back(*step);
    } else if (step) {
      // A report named like a month's summary must not replace the summary.
      planned.csvNamedLikeSummary = step->target;
    }
  }
  // The link goes last, once everything that can fail has been done.
  if (!keep && disk.inputIsLink) plan.steps.push_back({.kind = StepKind::kRemove, .source = plan.input});
  return planned;
}
