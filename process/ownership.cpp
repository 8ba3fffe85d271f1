/*
 * Decides whether a plan and its recorded progress may be acted on in this work folder.
 * CheckPlanConfinement resolves the plan's folders afresh, then holds each step, claim and row
 * offset to them. The first mismatch fills why and ends the check, and the later checks rely on
 * the folders resolved by the earlier ones.
 */
#include "process/ownership.h"

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "text/narrow_path.h"

// On failure resolved keeps its old value. A folder whose real path has no code page 932 form
// counts as a failure too.
bool ResolvedFolder(std::string_view folder, std::string& resolved) {
  auto wide = SjisToWide(folder);
  std::u16string real;
  if (!wide || wide->empty() || !ResolveFolder(*wide, real)) return false;
  auto narrow = WideToSjis(real);
  if (!narrow || narrow->empty()) return false;
  resolved = std::move(*narrow);
  return true;
}

// Only the folder part is resolved, so the file need not exist yet. An empty resolvedFolder holds
// nothing.
bool LiesDirectlyIn(std::string_view path, std::string_view resolvedFolder) {
  const NarrowPathParts parts = SplitNarrowPath(path);
  std::string name(parts.name);
  name += parts.ext;
  std::string folder;
  return !resolvedFolder.empty() && IsPlainFileName(name) && !parts.folder.empty() &&
         ResolvedFolder(parts.folder, folder) && folder == resolvedFolder;
}

// The extension comes without its dot: "pdf" passes, ".pdf" does not.
bool IsPlainExtension(std::string_view ext) {
  if (ext.empty() || ext.size() > 8) return false;
  for (char c : ext) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

Confinement CheckPlanConfinement(const ReportPlan& plan, const PlanProgress& progress, std::string_view workFolder,
                                 std::string& why) {
  // Both sides are resolved, so two spellings of one folder still match.
  std::string work, planWork;
  if (!ResolvedFolder(workFolder, work) || !ResolvedFolder(plan.workFolder, planWork) || work != planWork) {
    why = "the plan is of another work folder: " + plan.workFolder;
    return Confinement::kOtherWorkFolder;
  }
  // The folders as they resolve now must be those the run resolved: a
  // folder that a link has since replaced leads elsewhere.
  std::string report, spectrum;
  if (!ResolvedFolder(plan.reportFolder, report) || report != plan.reportFolder) {
    why = "the report folder is not where the run found it: " + plan.reportFolder;
    return Confinement::kOutside;
  }
  if (!plan.spectrumFolder.empty() && (!ResolvedFolder(plan.spectrumFolder, spectrum) || spectrum != plan.spectrumFolder)) {
    why = "the spectrum folder is not where the run found it: " + plan.spectrumFolder;
    return Confinement::kOutside;
  }
  auto outside = [&](const std::string& path) {
    why = "outside the report folder " + plan.reportFolder + ": " + path;
    return Confinement::kOutside;
  };
  if (!LiesDirectlyIn(plan.input, report)) return outside(plan.input);
  for (const PlanStep& step : plan.steps) {
    // A step with targetOf set is checked by its extension, any other by its whole target. A
    // remove step may fail here because it has no target; the switch below insists on that.
    if (step.targetOf >= 0 ? !IsPlainExtension(step.ext) : !LiesDirectlyIn(step.target, report)) {
      if (step.kind != StepKind::kRemove) return outside(step.targetOf >= 0 ? step.ext : step.target);
    }
    switch (step.kind) {
      case StepKind::kMove:
      case StepKind::kRemove:
        // Only the input itself is moved or removed.
        if (step.source != plan.input) return outside(step.source);
        if (step.kind == StepKind::kRemove && !step.target.empty()) return outside(step.target);
        break;
      case StepKind::kCopy:
        if (step.source != plan.input && (spectrum.empty() || !LiesDirectlyIn(step.source, spectrum)))
          return outside(step.source);
        break;
      case StepKind::kAppendRow:
        if (step.targetOf >= 0 || !IsSummaryPath(step.target)) return outside(step.target);
        break;
      // It has no source to check; the target test above is enough.
      case StepKind::kWriteWhole: break;
    }
  }
  const int steps = static_cast<int>(plan.steps.size());
  for (const PlanProgress::Claim& claim : progress.claims) {
    // The step number is checked before it is used as an index: with three steps, -1 and 3 are
    // refused without touching the plan.
    if (claim.step < 0 || claim.step >= steps || !StepTakesFreeName(plan.steps[static_cast<size_t>(claim.step)].kind) ||
        !LiesDirectlyIn(claim.name, report))
      return outside(claim.name);
  }
  for (const auto& [step, offset] : progress.rowOffsets) {
    // Only a row step can have an offset, and the number is again checked before the lookup.
    if (step < 0 || step >= steps || plan.steps[static_cast<size_t>(step)].kind != StepKind::kAppendRow || offset < 0) {
      why = "a row's place that names no row";
      return Confinement::kOutside;
    }
  }
  return Confinement::kOurs;
}
