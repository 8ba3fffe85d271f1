// nelvarin-cli undo, run as the user runs it, after a real `process` run.

#include "cli/undo_command.h"

#include <gtest/gtest.h>

#include <map>

#include "test/cli_process_runner.h"
#include "test/program_folder.h"
#include "test/report_fixture.h"

#ifdef NELVARIN_CLI_PATH

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

}  // namespace

TEST(CliUndoTest, ListDryRunUndoAndASecondUndo) {
  CliFolder f(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
  WriteFileBytes(f.in() + "/a.pdf", ReportText({.measureNo = "501"}));
  // Another measurement under the same number: its duration differs.
  WriteFileBytes(f.in() + "/b.pdf", ReportText({.measureNo = "501", .duration = "1800"}) + "b");
  const auto before = Files(f.in());

  CliResult nothing = f.Run({"undo"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.err, "nelvarin-cli: undo: no run to take back\n");

  ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", f.in()}).status, 0);
  const auto processed = Files(f.in());
  ASSERT_TRUE(processed.count("501_1.pdf"));

  CliResult list = f.Run({"undo", "--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("  process  2 reports\n    " + f.in() + "/\n"), std::string::npos) << list.out;

  CliResult preview = f.Run({"undo", "--dry-run"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_NE(preview.out.find("would be taken back:\n"), std::string::npos) << preview.out;
  EXPECT_NE(preview.out.find("  PDF back to its name: " + f.in() + "/501_1.pdf -> " + f.in() + "/b.pdf\n"),
            std::string::npos)
      << preview.out;
  EXPECT_EQ(Files(f.in()), processed);

  CliResult undo = f.Run({"undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find("  summary removed (only its heading was left): "), std::string::npos) << undo.out;
  EXPECT_EQ(Files(f.in()), before);
  EXPECT_NE(ReadFileBytes(f.log()).find("Undo() Out : "), std::string::npos);

  CliResult again = f.Run({"undo"});
  EXPECT_EQ(again.status, 2);

  // A run of one report says so in the singular.
  WriteFileBytes(f.in() + "/c.pdf", ReportText({.measureNo = "502"}));
  ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", f.in() + "/c.pdf"}).status, 0);
  CliResult one = f.Run({"undo", "--list"});
  EXPECT_NE(one.out.find("  process  1 report\n"), std::string::npos) << one.out;
  CliResult undoOne = f.Run({"undo"});
  EXPECT_NE(undoOne.out.find(", 1 report) taken back:\n"), std::string::npos) << undoOne.out;
  EXPECT_EQ(undoOne.out.find("1 reports"), std::string::npos) << undoOne.out;
  fs::remove(f.in() + "/c.pdf");
  again = f.Run({"undo"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("was taken back before; nothing changed"), std::string::npos) << again.err;
  EXPECT_EQ(Files(f.in()), before);
}

#endif
