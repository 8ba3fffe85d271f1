/*
 * Runs HadSystematicName over pairs of old and new stems, both renamed variants and names that are
 * unrelated or unchanged.
 */
#include "report/systematic_name.h"

#include <gtest/gtest.h>

TEST(SystematicNameTest, TellsARenamedReportGivenAgain) {
  const struct {
    const char* name;
    const char* input;
    const char* got;
    bool had;
  } kCases[] = {
      {"number given again", "120408-01", "120408-01_1", true},
      {"branch swapped back", "120408-01_1", "120408-01", true},
      {"branch to branch", "120408-01_3", "120408-01_19", true},
      {"duration variant", "120408-01", "120408-01_600", true},
      {"duration's branch", "120408-01_600", "120408-01_600_1", true},
      {"date and time again", "20120408_134501", "20120408_134501_1", true},
      {"first processing", "scan_004", "120408-01", false},
      {"another time the same day", "20120408_134501", "20120408_090000", false},
      {"name kept", "120408-01", "120408-01", false},
      {"a scan with a number", "scan_1", "120408-01", false},
  };
  for (const auto& c : kCases) {
    // "120408-01_600_1" loses "_1" and then equals the old stem, while "120408-01_600" keeps its
    // three digits and passes as a duration suffix. "scan_1" shrinks to "scan" and matches
    // nothing.
    EXPECT_EQ(HadSystematicName(c.input, c.got), c.had) << c.name;
  }
}
