// nelvarin-cli undo, run as the user runs it, after a real `process` run.

#include "cli/undo_command.h"

#include <gtest/gtest.h>

#include <map>

#include "process/report_plan.h"
#include "process/run_record.h"
#include "test/cli_process_runner.h"
#include "test/program_folder.h"
#include "test/report_fixture.h"

#ifdef NELVARIN_CLI_PATH

namespace {

namespace fs = std::filesystem;

// Maps each name to the file's bytes, so comparing two snapshots catches a rename, changed content
// and a file too many or missing, whatever order the directory is read in.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

}  // namespace

// One folder goes through the whole cycle and each step builds on what the last one left, so the
// steps cannot be reordered.
TEST(CliUndoTest, ListDryRunUndoAndASecondUndo) {
  CliFolder f(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
  WriteFileBytes(f.in() + "/a.pdf", ReportText({.measureNo = "501"}));
  // Another measurement under the same number: its duration differs.
  WriteFileBytes(f.in() + "/b.pdf", ReportText({.measureNo = "501", .duration = "1800"}) + "b");
  const auto before = Files(f.in());

  // The missing run is reported before any question is asked, so this needs neither --yes nor a
  // terminal.
  CliResult nothing = f.Run({"undo"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.err, "nelvarin-cli: undo: no run to take back\n");

  ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", f.in()}).status, 0);
  const auto processed = Files(f.in());
  // Both reports have number 501, so the second PDF has to become 501_1.pdf; the list and preview
  // checks below count on that clash.
  ASSERT_TRUE(processed.count("501_1.pdf"));

  CliResult list = f.Run({"undo", "--list"});
  EXPECT_EQ(list.status, 0);
  // Each run with its folders and the files of each report.
  EXPECT_NE(list.out.find("  process  2 reports\n    " + f.in() + "/\n      a.pdf -> 501.pdf\n      b.pdf -> 501_1.pdf\n"),
            std::string::npos)
      << list.out;

  // No --yes here, as a dry run does not ask.
  CliResult preview = f.Run({"undo", "--dry-run"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_NE(preview.out.find("would be taken back:\n"), std::string::npos) << preview.out;
  EXPECT_NE(preview.out.find("  PDF back to its name: " + f.in() + "/501_1.pdf -> " + f.in() + "/b.pdf\n"),
            std::string::npos)
      << preview.out;
  EXPECT_EQ(Files(f.in()), processed);

  CliResult undo = f.Run({"undo", "--yes"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find("  summary removed (only its heading was left): "), std::string::npos) << undo.out;
  EXPECT_EQ(Files(f.in()), before);
  EXPECT_NE(ReadFileBytes(f.log()).find("Undo() Out : "), std::string::npos);

  // Without a RUN the newest record is taken even when it is undone already, hence status 2.
  CliResult again = f.Run({"undo", "--yes"});
  EXPECT_EQ(again.status, 2);

  // A run of one report says so in the singular.
  WriteFileBytes(f.in() + "/c.pdf", ReportText({.measureNo = "502"}));
  // The file is named instead of its folder, so a.pdf and b.pdf, back under their old names, stay
  // out of this run and it counts one report.
  ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", f.in() + "/c.pdf"}).status, 0);
  CliResult one = f.Run({"undo", "--list"});
  EXPECT_NE(one.out.find("  process  1 report\n"), std::string::npos) << one.out;
  CliResult undoOne = f.Run({"undo", "--yes"});
  EXPECT_NE(undoOne.out.find(", 1 report) taken back:\n"), std::string::npos) << undoOne.out;
  EXPECT_EQ(undoOne.out.find("1 reports"), std::string::npos) << undoOne.out;
  // The undo put c.pdf back, but it was not there when the first snapshot was taken, so it must go
  // for the last comparison to hold.
  fs::remove(f.in() + "/c.pdf");
  again = f.Run({"undo", "--yes"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("was taken back before; nothing changed"), std::string::npos) << again.err;
  EXPECT_EQ(Files(f.in()), before);
}

// A watch keeps a run per report, so that each can be taken back alone; the
// list shows a watch's day as one entry, a line per report with its run.
TEST(CliUndoTest, TheListShowsAWatchsDayAsOneEntry) {
  CliFolder f(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
  const std::string runs = f.work() + "/runs/";
  fs::create_directories(runs);
  // Writes a record by hand with no PDF behind it, which is enough for a list that reads records.
  // All of them carry the same time, yet the expected output shows 09:00, 10:00, 11:00 and 23:00:
  // the start shown follows the id.
  auto plant = [&](const std::string& id, const char* kind, const std::string& folder, const std::string& input,
                   const std::string& pdf) {
    RecordedReport report;
    report.folder = folder + "/";
    report.input = folder + "/" + input;
    report.pdf = {folder + "/" + pdf, 1, 2};
    WriteFileBytes(runs + id + ".run",
                   "run=" + HexText(kind) + "\ntime=" + HexText("1355814000") + "\n" + RecordedReportLines(report));
  };
  const std::string in = f.in(), archive = f.root() + "/archive";
  // The process run at 10:00 stands between two watch runs of its day, and the run of the 17th is
  // a watch run of another day: the grouping has to reach across the first and stop at the second.
  plant("20121217-230000-0000aaaa", "watch", archive, "t.pdf", "359.pdf");
  plant("20121218-090000-0000aaaa", "watch", archive, "s.pdf", "358.pdf");
  plant("20121218-100000-0000aaaa", "process", in, "c.pdf", "503.pdf");
  plant("20121218-110000-0000aaaa", "watch", archive, "r.pdf", "357.pdf");

  CliResult list = f.Run({"undo", "--list"});
  EXPECT_EQ(list.status, 0);
  // Compared whole, because the order matters: the day's entry stands where its 11:00 run would,
  // and the 09:00 run moves up into it, ahead of the process run at 10:00.
  EXPECT_EQ(list.out, "2012-12-18  watch  2 reports, a run each\n"
                      "    " + archive + "/\n"
                      "    20121218-110000-0000aaaa  11:00:00  r.pdf -> 357.pdf\n"
                      "    20121218-090000-0000aaaa  09:00:00  s.pdf -> 358.pdf\n"
                      "20121218-100000-0000aaaa  2012-12-18 10:00:00  process  1 report\n"
                      "    " + in + "/\n"
                      "      c.pdf -> 503.pdf\n"
                      "2012-12-17  watch  1 report, a run each\n"
                      "    " + archive + "/\n"
                      "    20121217-230000-0000aaaa  23:00:00  t.pdf -> 359.pdf\n");
}

// undo changes the user's files as process does, and asks as it does: on a
// terminal, or --yes; without either it refuses and changes nothing.
TEST(CliUndoTest, AsksBeforeTakingARunBack) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* answer;  // on a terminal; null: no terminal
    int status;
    bool takenBack;
    std::string said;  // on stderr (without a terminal) or the terminal
  } cases[] = {
      {"no terminal, no --yes", {"undo"}, nullptr, 2, false,
       "Take back run {ID} ({TIME}, 1 report)?\n-> Cancel (no terminal to ask on; --yes answers OK)\n"
       "nelvarin-cli: undo: cancelled; nothing was taken back\n"},
      {"answered no", {"undo"}, "n", 2, false, "Take back run {ID} ({TIME}, 1 report)? [y/N] "},
      {"answered yes", {"undo"}, "y", 0, true, "Take back run {ID} ({TIME}, 1 report)? [y/N] "},
      {"--yes", {"undo", "--yes"}, nullptr, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no case finds the run or the files of the one before.
    CliFolder f(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
    WriteFileBytes(f.in() + "/a.pdf", ReportText({.measureNo = "501"}));
    const auto before = Files(f.in());
    ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", f.in()}).status, 0);
    const auto processed = Files(f.in());
    const std::string list = f.Run({"undo", "--list"}).out;
    // The id and time are not known beforehand, so they are cut from the list's first line: the id
    // up to the first space, two spaces, then 19 characters such as "2012-12-18 10:00:00".
    const std::string id = list.substr(0, list.find(' '));
    const std::string time = list.substr(id.size() + 2, 19);
    std::string said = c.said;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{ID}", id}, {"{TIME}", time}}) {
      const size_t at = said.find(key);
      if (at != std::string::npos) said.replace(at, key.size(), value);
    }
    CliResult r = c.answer != nullptr ? f.RunOnTerminal(c.args, {c.answer}) : f.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // On a terminal the question is looked for within the output; without one, a refusal must
    // match the whole of stderr.
    if (c.answer != nullptr) {
      EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    } else if (!c.takenBack) {
      EXPECT_EQ(r.err, said);
    }
    // A refusal must leave the files exactly as process made them, and an accepted undo must bring
    // back the first snapshot, so the exit status alone does not pass a case.
    EXPECT_EQ(Files(f.in()), c.takenBack ? before : processed);
  }
}

#endif
