// A journal record from anywhere (left by a kill, by another version, by a
// damaged disk): read whole or refused. A plan that is read writes back to
// the same lines and reads back to the same plan; every step builds only on
// an earlier one; progress reads only after a plan's end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "process/plan_executor.h"
#include "process/report_plan.h"

namespace {

bool SamePlan(const ReportPlan& a, const ReportPlan& b) {
  if (a.input != b.input || !(a.inputProof == b.inputProof) || a.steps.size() != b.steps.size()) return false;
  for (size_t i = 0; i < a.steps.size(); ++i) {
    const PlanStep& x = a.steps[i];
    const PlanStep& y = b.steps[i];
    if (x.kind != y.kind || x.source != y.source || x.target != y.target || x.targetOf != y.targetOf ||
        x.ext != y.ext || x.bytes != y.bytes)
      return false;
    const bool named = x.kind == StepKind::kMove || x.kind == StepKind::kCopy;
    if (named && (x.duplicateMode != y.duplicateMode || x.duration != y.duration)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> lines;
  if (!ParseRecordLines(text, lines)) return 0;
  ReportPlan plan;
  if (!ParsePlan(lines, plan)) return 0;
  Check(!plan.input.empty());
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const PlanStep& step = plan.steps[i];
    Check(step.targetOf < static_cast<int>(i));
    Check(step.kind >= StepKind::kMove && step.kind <= StepKind::kWriteWhole);
  }
  std::vector<std::pair<std::string, std::string>> again;
  Check(ParseRecordLines(PlanRecordLines(plan), again));
  ReportPlan reread;
  Check(ParsePlan(again, reread));
  Check(SamePlan(plan, reread));
  PlanProgress progress;
  if (ParseProgress(lines, progress)) {
    for (const PlanProgress::Claim& claim : progress.claims) Check(!claim.name.empty());
  }
  return 0;
}
