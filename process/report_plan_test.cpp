// The plan's record keeps the duplicate mode as the number earlier versions
// wrote: a record left by an older run still loads, with the same mode.

#include "process/report_plan.h"

#include <gtest/gtest.h>

namespace {

// The record of a plan with one move, its duplicate mode written as number.
std::string MoveRecord(const std::string& number) {
  std::string record;
  auto line = [&](const char* key, const std::string& value) { record += std::string(key) + "=" + HexText(value) + "\n"; };
  line("plan", "/r/in.pdf");
  for (const char* key : {"size", "time", "volume", "index", "fingerprint", "reached-volume", "reached-index"})
    line(key, "7");
  line("report-folder", "/r/");
  line("spectrum-folder", "");
  line("work-folder", "/w/");
  line("step", "1");
  line("source", "/r/in.pdf");
  line("target", "/r/357.pdf");
  line("dup", number);
  line("duration", "600");
  line("plan-end", "");
  return record;
}

}  // namespace

TEST(ReportPlanTest, TheDuplicateModeIsStoredAsTheNumberOlderRunsWrote) {
  struct Case {
    const char* number;
    std::optional<DuplicateMode> mode;  // none: the record is refused
  } cases[] = {
      {"0", DuplicateMode::kBranchNumber},
      {"1", DuplicateMode::kDuration},
      {"2", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::vector<std::pair<std::string, std::string>> lines;
    ASSERT_TRUE(ParseRecordLines(MoveRecord(c.number), lines));
    ReportPlan plan;
    ASSERT_EQ(ParsePlan(lines, plan), c.mode.has_value());
    if (!c.mode) continue;
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].duplicateMode, *c.mode);
    // Written again, the record is the same bytes.
    EXPECT_EQ(PlanRecordLines(plan), MoveRecord(c.number));
  }
}
