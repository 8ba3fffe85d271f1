/*
 * Checks what a start of the program makes of the journal record an interrupted run left: the
 * report is completed, given up, set aside under another name or left to its owner. Most tests lay
 * out real files, build a plan with PlanOf, turn it and the noted progress into record text, store
 * that with PutRecord and call Start. The dialog's construction does the recovery, and the test
 * then compares files, summary, journal folder and shown messages. The order matters: a file must
 * exist before its identity is proven, and the record must be in place before Start. Later tests
 * also run real processing to see what it leaves in the journal.
 */
#include "process/journal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/file_lock.h"
#include "test/driver_test_fixture.h"
#include "process/processing.h"
#include "process/report_plan.h"
#include "output/result_csv.h"
#include "process/unique_copy.h"
#include "process/ownership.h"
#include "process/run_record.h"
#include "process/undo.h"
#include "platform/codepage.h"

namespace {

// kPdf has 18 bytes and kAts 20, so neither the content nor the size of one can pass for the other
// when a result is compared.
const std::string kPdf = "the report's bytes";
const std::string kAts = "the spectrum's bytes";
// The row ends in its own CRLF, so kEarlier + kRow is exactly the summary after one append. Its
// date falls in 2012/04, the month in the summary name _201204_summary.csv that the tests use.
const std::string kRow = "2012/04/08,10:05:30,357,row\r\n";
// A summary of this program's with one earlier row of 52 columns.
const std::string kEarlier = ResultCsvHeading() + "\r\n--------\r\n2012/04/01,earlier" + std::string(50, ',') + "\r\n";

// The lines a killed run had written, as "key=value" in plain text.
std::string Record(const std::vector<std::pair<std::string, std::string>>& lines) {
  // The heading line comes first, then one line for each pair in the order given. Values go
  // through HexText, so a value that itself holds line breaks, as a claim does, still takes a
  // single line of the record.
  std::string bytes = "nelvarin-journal=32\n";
  for (const auto& [key, value] : lines) bytes += key + "=" + HexText(value) + "\n";
  return bytes;
}

// The file must exist when this is called. A failure is reported through EXPECT_TRUE without
// stopping the test, and the id is then returned as FileIdOf left it.
FileId IdOf(const std::string& path) {
  FileId id;
  EXPECT_TRUE(FileIdOf(Utf8ToUtf16(path).value(), id)) << path;
  return id;
}

// A claim as the executor notes it before it tries a name.
std::pair<std::string, std::string> Claim(int step, const std::string& name, const FileId& id, size_t size) {
  // Five fields joined by line breaks: step index, claimed path, volume, file index, size. For the
  // moved report that is step 0, the path of 357.pdf, the two halves of its id, and 18.
  return {"claim", std::to_string(step) + "\n" + name + "\n" + std::to_string(id.volume) + "\n" +
                       std::to_string(id.index) + "\n" + std::to_string(size)};
}

// Adds to the driver fixture the means to write journal records by hand and to restart the program
// on them.
class JournalTest : public DriverTest {
 public:
  std::string JournalFolder() const { return Work() + "journal/"; }

  // Replaces the three-character prefix by the folder, so "{R}357.pdf" becomes Reports() +
  // "357.pdf". A name without either prefix is returned unchanged.
  std::string Expand(const std::string& name) const {
    if (name.rfind("{R}", 0) == 0) return Reports() + name.substr(3);
    if (name.rfind("{S}", 0) == 0) return Spectra() + name.substr(3);
    return name;
  }

  // The default name is the one the tests look for afterwards, both as it stands and with an
  // ending such as ".unreadable" added. Call it after the record's text is complete, since it
  // writes the bytes as they are.
  void PutRecord(const std::string& bytes, const std::string& name = "0123456789abcdef.jrn") {
    std::filesystem::create_directories(JournalFolder());
    WriteFileBytes(JournalFolder() + name, bytes);
  }

  // A start of the program: the dialog's construction completes what the
  // journal holds.
  void Start() { dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile)); }

  // The plan of the report in input (of the reports folder), named 357,
  // paired with s.ats of the spectrum folder, as the processing writes it
  // once the input has been read.
  ReportPlan PlanOf(const std::string& input) const {
    // The input has to be on disk already, because ProveFile takes its identity here. Cases that
    // rename or replace the input do so before or after this call on purpose: before it, the plan
    // describes the changed file; after it, the plan still describes the old one.
    ReportPlan plan;
    plan.input = Reports() + input;
    EXPECT_TRUE(ProveFile(plan.input, plan.inputProof));
    Confine(plan);
    // Step 0 gives the report its new name. With kBranchNumber a taken 357.pdf leads to 357_1.pdf,
    // which several cases below rely on.
    plan.steps.push_back({.kind = StepKind::kMove, .source = plan.input, .target = Reports() + "357.pdf",
                          .duplicateMode = DuplicateMode::kBranchNumber, .duration = "600"});
    // The copy has no target of its own: targetOf = 0 ties its name to the result of step 0, with
    // ext in place of the extension. If the report ends up as 357_1.pdf, the spectrum becomes
    // 357_1.ats.
    plan.steps.push_back(
        {.kind = StepKind::kCopy, .source = Spectra() + "s.ats", .targetOf = 0, .ext = "ats", .duration = "600"});
    // The row comes last, as step 2. The "at" notes in the cases below refer to it by that index.
    plan.steps.push_back({.kind = StepKind::kAppendRow, .target = Reports() + "_201204_summary.csv", .bytes = kRow});
    return plan;
  }

  // The folders a plan names, as the processing resolves them.
  void Confine(ReportPlan& plan) const {
    EXPECT_TRUE(ResolvedFolder(Reports(), plan.reportFolder));
    EXPECT_TRUE(ResolvedFolder(Spectra(), plan.spectrumFolder));
    EXPECT_TRUE(ResolvedFolder(Work(), plan.workFolder));
  }

  // The record of a run killed with plan written and progress noted.
  std::string RecordOf(const ReportPlan& plan, const std::vector<std::pair<std::string, std::string>>& progress) {
    // Progress lines follow the plan, in the order the run would have noted them. With an empty
    // progress list the record says that the plan was written and no step was begun.
    std::string bytes = Record({{"input", plan.input}, {"converter", ""}});
    bytes += PlanRecordLines(plan);
    for (const auto& [key, value] : progress) bytes += key + "=" + HexText(value) + "\n";
    return bytes;
  }

  // The lines of a record of the version before plans.
  std::vector<std::pair<std::string, std::string>> Planned() const {
    // These lines name the target and the row directly instead of listing steps. Tests cut them
    // short or add to them, so the order of the pairs matters to the text that results.
    return {{"input", Reports() + "r.pdf"}, {"converter", ""},  {"mode", "0"}, {"dest", Reports() + "357.pdf"},
            {"row-text", kRow},             {"plan", ""}};
  }
};

}  // namespace

// Every moment a kill can strike a report, and what the next start makes of
// it: the plan the killed run wrote is carried out by the same executor, and
// only what the plan proves its own is taken for done.
TEST_F(JournalTest, TheNextStartCarriesOutTheKilledRunsPlan) {
  struct Case {
    const char* name;
    // Writes the files as the kill left them and returns the record.
    std::function<std::string(JournalTest&)> killedAt;
    // For -1 the expected files must show the input's name untouched, and the log must name the
    // input as left.
    int outcome;  // 1 completed, 0 nothing to complete, -1 given up
    std::map<std::string, std::string> files;  // {R}/{S} name -> bytes; "" = absent
    std::string summary;
  } cases[] = {
      {"the plan written, nothing done: the whole plan is carried out",
       [](JournalTest& t) { return t.RecordOf(t.PlanOf("r.pdf"), {}); },
       1, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"the name claimed, killed before the move",
       [](JournalTest& t) {
         // The claim is noted but r.pdf has not moved. The start must therefore not read the claim
         // as proof that step 0 is done; it still has to carry out the move.
         ReportPlan plan = t.PlanOf("r.pdf");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       1, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"moved, then killed: the move is proven by the input's id under the claimed name",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // A rename within a folder keeps the file's id, so the id proven under r.pdf is found
         // again under 357.pdf. That match is what tells a finished move from a mere claim.
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357.pdf");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       1, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"an input already named like its new name is never taken for its own copy",
       [](JournalTest& t) {
         // The rename comes before PlanOf, so the input itself is 357.pdf. The claim then names
         // the input's own path with the input's own id, which looks just like a finished move.
         // The expected result is still a real move to 357_1.pdf, with the spectrum following as
         // 357_1.ats.
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357.pdf");
         ReportPlan plan = t.PlanOf("357.pdf");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       1, {{"{R}357.pdf", ""}, {"{R}357_1.pdf", kPdf}, {"{R}357_1.ats", kAts}}, kEarlier + kRow},
      {"the input's name reused by a new file after the move: the new file is not touched",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // The moved file still exists while the new r.pdf is written, so the two have different
         // ids. The start must go by the file under the claimed name and leave the one that now
         // holds the input's old name.
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357.pdf");
         WriteFileBytes(t.Reports() + "r.pdf", "a new report");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       1, {{"{R}r.pdf", "a new report"}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}, kEarlier + kRow},
      {"the input's name reused before the move: the plan is given up, the new file kept",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // The old file is deleted first, and a file system may hand its freed id to the next file
         // created. The new content is also different in bytes and length, 12 against 18, so the
         // change shows even if the id happens to be the same.
         std::filesystem::remove(t.Reports() + "r.pdf");
         WriteFileBytes(t.Reports() + "r.pdf", "a new report");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       -1, {{"{R}r.pdf", "a new report"}, {"{R}357.pdf", ""}, {"{R}357.ats", ""}}, kEarlier},
      {"the input taken by another run: its result is not adopted, no second row",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // The proven file now sits under 357_1.pdf, while the claim names 357.pdf. The summary
         // already holds the other run's row, so completing this plan as well would add the same
         // row twice.
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357_1.pdf");
         WriteFileBytes(t.Reports() + "_201204_summary.csv", kEarlier + kRow);
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       -1, {{"{R}r.pdf", ""}, {"{R}357.pdf", ""}, {"{R}357_1.pdf", kPdf}, {"{R}357.ats", ""}}, kEarlier + kRow},
      {"twin PDFs: the twin under the claimed name is not this report's",
       [](JournalTest& t) {
         // The twin is written before the plan, with the same 18 bytes but an id of its own.
         // Content and size alone would take it for the moved report, so only the id shows that
         // step 0 is still to do. The report then goes to 357_1.pdf and the twin stays.
         WriteFileBytes(t.Reports() + "357.pdf", kPdf);
         ReportPlan plan = t.PlanOf("r.pdf");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size())});
       },
       1, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357_1.pdf", kPdf}, {"{R}357_1.ats", kAts}, {"{R}357.ats", ""}},
       kEarlier + kRow},
      {"empty claims a kill left where names are claimed by empty files: both names taken again",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // Both names exist but hold zero bytes, while the claims note 18 and 20. They are taken
         // over in place, so no 357_1 name may appear; treating them as foreign files would branch
         // the names for nothing.
         WriteFileBytes(t.Reports() + "357.pdf", "");
         WriteFileBytes(t.Reports() + "357.ats", "");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size()),
                                  Claim(1, t.Reports() + "357.ats", FileId{1, 2}, kAts.size())});
       },
       1, {{"{R}r.pdf", ""}, {"{R}357.pdf", kPdf}, {"{R}357_1.pdf", ""}, {"{R}357.ats", kAts}, {"{R}357_1.ats", ""}},
       kEarlier + kRow},
      {"a spectrum copy claimed, another run's file under the name: copied again",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357.pdf");
         // Here the report's move is proven and only the copy's name is taken by a foreign file.
         // The spectrum alone branches to 357_1.ats, and the report keeps 357.pdf.
         WriteFileBytes(t.Reports() + "357.ats", "another run's spectrum");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size()),
                                  Claim(1, t.Reports() + "357.ats", FileId{1, 2}, kAts.size())});
       },
       1, {{"{R}357.pdf", kPdf}, {"{R}357.ats", "another run's spectrum"}, {"{R}357_1.ats", kAts}}, kEarlier + kRow},
      {"after the row's append: no second row",
       [](JournalTest& t) {
         ReportPlan plan = t.PlanOf("r.pdf");
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357.pdf");
         std::filesystem::copy_file(t.Spectra() + "s.ats", t.Reports() + "357.ats");
         // The noted offset is the summary's length before the append. Reading from there finds
         // this report's row, even though another run has added a row since. Checking only the end
         // of the file would miss it and append a second one.
         WriteFileBytes(t.Reports() + "_201204_summary.csv", kEarlier + kRow + "a later row of another run\r\n");
         // The copy is a new file with an id of its own, so its claim takes the id of 357.ats and
         // not that of s.ats. The "at" value holds the step index 2 and the offset, on separate
         // lines.
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size()),
                                  Claim(1, t.Reports() + "357.ats", IdOf(t.Reports() + "357.ats"), kAts.size()),
                                  {"at", "2\n" + std::to_string(kEarlier.size())}});
       },
       1, {{"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}, {"{R}357_1.ats", ""}},
       kEarlier + kRow + "a later row of another run\r\n"},
      {"the row's offset noted, killed before the append: the row is appended once",
       [](JournalTest& t) {
         // The record has the same form as in the case before, but the summary ends at the noted
         // offset. Nothing stands there yet, so the note alone must not count as the row having
         // been written.
         ReportPlan plan = t.PlanOf("r.pdf");
         std::filesystem::rename(t.Reports() + "r.pdf", t.Reports() + "357.pdf");
         std::filesystem::copy_file(t.Spectra() + "s.ats", t.Reports() + "357.ats");
         return t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", plan.inputProof.id, kPdf.size()),
                                  Claim(1, t.Reports() + "357.ats", IdOf(t.Reports() + "357.ats"), kAts.size()),
                                  {"at", "2\n" + std::to_string(kEarlier.size())}});
       },
       1, {{"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}, {"{R}357_1.ats", ""}}, kEarlier + kRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseConverter("copy");
    // Results of the case before, such as 357.pdf or 357_1.ats, would be taken for occupied names
    // and change the branch numbers, so each case begins with a cleared reports folder.
    for (const auto& entry : std::filesystem::directory_iterator(Reports())) std::filesystem::remove(entry.path());
    std::filesystem::remove_all(JournalFolder());
    WriteFileBytes(Reports() + "r.pdf", kPdf);
    WriteFileBytes(Spectra() + "s.ats", kAts);
    WriteFileBytes(Reports() + "_201204_summary.csv", kEarlier);
    // The log is compared as a whole below, so lines of an earlier case must not remain in it.
    std::filesystem::remove(Work() + "log.txt");
    // killedAt runs after the input files are written, since it proves, renames and replaces them.
    // It must also run before Start, which consumes the record.
    PutRecord(c.killedAt(*this));
    view.shown.clear();

    Start();
    EXPECT_EQ(dlg->m_Context.completedAtStart.size(), c.outcome == 1 ? 1u : 0u);
    for (const auto& [name, bytes] : c.files) {
      const std::string path = Expand(name);
      if (bytes.empty()) {
        EXPECT_FALSE(FileExists(path)) << name;
      } else {
        EXPECT_EQ(ReadFileBytes(path), bytes) << name;
      }
    }
    EXPECT_EQ(ReadFileBytes(Reports() + "_201204_summary.csv"), c.summary);
    // The record is done with, and the next start finds nothing to do.
    EXPECT_TRUE(std::filesystem::is_empty(JournalFolder()));
    const std::vector<std::string> log = LogLines(Work());
    if (c.outcome == 1) {
      // The expected log line is derived from the case's file table. A non-empty 357_1.pdf means
      // the report was given the branch name. If 357.pdf is also expected to be gone, the input
      // was 357.pdf itself; in the twin case 357.pdf stays, so the input was r.pdf. A case that
      // expects a non-empty 357_1.pdf after completion must also list 357.pdf, or at() throws.
      const bool second = c.files.count("{R}357_1.pdf") && !c.files.at("{R}357_1.pdf").empty();
      const std::string input = second && c.files.at("{R}357.pdf").empty() ? "357.pdf" : "r.pdf";
      const std::string named = second ? "357_1.pdf" : "357.pdf";
      EXPECT_EQ(log, std::vector<std::string>{"RecoverInterruptedReports() : completed " + Reports() + input +
                                              " -> " + Reports() + named + ",0"});
    } else if (c.outcome == -1) {
      EXPECT_EQ(log, std::vector<std::string>{
                         "## ERR : RecoverInterruptedReports() / input changed since the run was interrupted, left : " +
                         Reports() + "r.pdf,-1"});
    }
    EXPECT_TRUE(view.shown.empty());
  }
}

// Rename mode kKeep leaves the input where it is: a report that the start
// completed from the journal is not processed a second time by the same run.
TEST_F(JournalTest, AReportCompletedAtStartIsNotProcessedAgain) {
  const std::string pdf = PutReport("r4.pdf");
  ReportPlan plan;
  plan.input = pdf;
  ASSERT_TRUE(ProveFile(pdf, plan.inputProof));
  Confine(plan);
  // The plan has no move or removal, so the report keeps its name after completion and is there
  // for the following processing to meet again.
  plan.steps.push_back({.kind = StepKind::kAppendRow, .target = Reports() + "_201204_summary.csv", .bytes = kRow});
  PutRecord(RecordOf(plan, {}));
  Start();
  ASSERT_EQ(dlg->m_Context.completedAtStart, std::vector<std::string>{pdf});
  // Set after Start, because Start replaces the dialog and a mode set earlier would be lost with
  // the old one.
  dlg->m_RenameMode = 2;
  ReportBatch batch;
  // The context comes from the dialog that did the recovery, so it carries completedAtStart with
  // this path. The skip must come from there, as the file itself is still in place.
  ReportOutcome result = ProcessReport(dlg->CurrentSettings(), dlg->CurrentContext(), view, pdf, false, &batch, true);
  EXPECT_EQ(result.status, kReportSkipped);
  const std::string summary = ReadFileBytes(Reports() + "_201204_summary.csv");
  EXPECT_EQ(summary.substr(summary.size() - kRow.size()), kRow);
  // The first and the last occurrence are at the same position only if the row stands in the
  // summary once.
  EXPECT_EQ(summary.find(kRow), summary.rfind(kRow));
  EXPECT_TRUE(FileExists(pdf));
}

TEST_F(JournalTest, AnUnreadableRecordIsSetAsideAndNamed) {
  // Each text fails in its own way: no heading line, a record cut off after 200 characters, a plan
  // line without an input, an input value that is not hexadecimal, and two records that name an
  // input but hold no plan.
  for (const std::string& bytes :
       {std::string("garbage\n"), Record(Planned()).substr(0, 200), Record({{"plan", ""}}),
        std::string("nelvarin-journal=31\ninput=zz\n"),
        // Records of an older form without a plan: the converter's text
        // beside the input, or a text of the user's set aside, is no longer
        // proven anyone's; nothing of them is done.
        Record({{"input", Reports() + "r.pdf"}, {"converter", ""}}),
        Record({{"input", Reports() + "r.pdf"}, {"usertxt", Reports() + ".nlv-aside.keep"}, {"converter", ""}})}) {
    SCOPED_TRACE(bytes);
    UseConverter("copy");
    WriteFileBytes(Reports() + "r.pdf", kPdf);
    WriteFileBytes(Reports() + "r.txt", "a text");
    WriteFileBytes(Reports() + ".nlv-aside.keep", "the user's text");
    // The journal folder is not emptied between rounds, so from the second round on a record set
    // aside earlier may already have the name. The check of the bytes below then expects the
    // newest record under it.
    PutRecord(bytes);
    view.shown.clear();
    Start();
    EXPECT_EQ(ReadFileBytes(Reports() + "r.txt"), "a text");
    EXPECT_EQ(ReadFileBytes(Reports() + ".nlv-aside.keep"), "the user's text");
    const std::string aside = JournalFolder() + "0123456789abcdef.jrn.unreadable";
    EXPECT_EQ(ReadFileBytes(aside), bytes);
    // An assertion that ends the test, because the next lines index the first message.
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].kind, MessageKind::kError);
    // The message names the path with the platform's separators.
    auto slashes = [](std::string text) {
      std::replace(text.begin(), text.end(), '\\', '/');
      return text;
    };
    EXPECT_EQ(slashes(view.shown[0].text), slashes("中断された処理の記録を読めないため、使わずに残しました。\n" + aside));
    EXPECT_EQ(ReadFileBytes(Reports() + "r.pdf"), kPdf);
    EXPECT_TRUE(dlg->m_Context.completedAtStart.empty());
  }
}

// What a power cut leaves of a record: every write is synced before the step
// it announces, so only the last one can be torn (cut short, or zeroes where
// its bytes never reached the disk), and its step never began. That tail is
// dropped; anything else torn sets the record aside.
TEST_F(JournalTest, ARecordTornByACutIsReadUpToItsLastWholeWrite) {
  // kCompleted: the plan is carried out in full. kRemoved: the record goes away silently and the
  // report stays as it was. kSetAside: the record is kept under another name and one message is
  // shown.
  enum class Then { kCompleted, kRemoved, kSetAside };
  struct Case {
    const char* name;
    std::function<std::string(const std::string& planned, const std::string& claim)> torn;
    Then then;
  } cases[] = {
      {"the claim's note cut short", [](const std::string& p, const std::string& c) { return p + c.substr(0, 9); },
       Then::kCompleted},
      {"the claim's note zeroes", [](const std::string& p, const std::string& c) { return p + std::string(c.size(), '\0'); },
       Then::kCompleted},
      {"the claim's note begun, then zeroes",
       [](const std::string& p, const std::string& c) { return p + c.substr(0, 7) + std::string(c.size() - 7, '\0'); },
       Then::kCompleted},
      {"the plan's own write cut short: no step began",
       [](const std::string& p, const std::string&) { return p.substr(0, p.size() - 40); }, Then::kRemoved},
      {"the plan's own write zeroes from a sector on",
       [](const std::string& p, const std::string&) {
         std::string bytes = p;
         // The fill starts at byte 512 and needs a longer record than that; the length check in
         // the loop below makes sure of it.
         std::fill(bytes.begin() + 512, bytes.end(), '\0');
         return bytes;
       },
       Then::kRemoved},
      {"zeroes with a whole line after them: no cut leaves that",
       [](const std::string& p, const std::string& c) { return p + std::string(8, '\0') + c; }, Then::kSetAside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(JournalFolder());
    // The results of a completed case are removed, or the next one would find 357.pdf taken and
    // move its report to 357_1.pdf.
    std::filesystem::remove(Reports() + "357.pdf");
    std::filesystem::remove(Reports() + "357.ats");
    WriteFileBytes(Reports() + "r.pdf", kPdf);
    WriteFileBytes(Spectra() + "s.ats", kAts);
    WriteFileBytes(Reports() + "_201204_summary.csv", kEarlier);
    ReportPlan plan = PlanOf("r.pdf");
    // As this version writes it: the input, then the plan.
    const std::string planned = Record({{"input", plan.input}}) + PlanRecordLines(plan);
    // Stops the test if the plan became so short that zeroing from byte 512 on would hit little or
    // nothing of it.
    ASSERT_GT(planned.size(), 600u);
    const auto [key, value] = Claim(0, Reports() + "357.pdf", plan.inputProof.id, kPdf.size());
    // The claim line is put together just as Record writes its lines, so that torn cuts the same
    // bytes a real note would have.
    PutRecord(c.torn(planned, key + "=" + HexText(value) + "\n"));
    view.shown.clear();
    Start();
    const bool completed = c.then == Then::kCompleted;
    // The three comparisons belong together: the report has moved and its row is added, or both
    // the report and the summary are as before. A mixture would be a half-done plan.
    EXPECT_EQ(ReadFileBytes(Reports() + "357.pdf"), completed ? kPdf : "");
    EXPECT_EQ(ReadFileBytes(Reports() + "r.pdf"), completed ? "" : kPdf);
    EXPECT_EQ(ReadFileBytes(Reports() + "_201204_summary.csv"), completed ? kEarlier + kRow : kEarlier);
    EXPECT_EQ(std::filesystem::exists(JournalFolder() + "0123456789abcdef.jrn.unreadable"), c.then == Then::kSetAside);
    EXPECT_EQ(view.shown.size(), c.then == Then::kSetAside ? 1u : 0u);
    dlg.reset();
  }
}

// The plan names the run's record: a report that the next start completes
// gets its entry there, once, and can be undone like any other.
TEST_F(JournalTest, AReportCompletedAtStartIsInItsRunsRecordOnce) {
  WriteFileBytes(Reports() + "r.pdf", kPdf);
  WriteFileBytes(Spectra() + "s.ats", kAts);
  WriteFileBytes(Reports() + "_201204_summary.csv", kEarlier);
  std::filesystem::create_directories(RunsFolder(Work()));
  const std::string run = RunsFolder(Work()) + "20120408-100530-0000abcd.run";
  // The run's record exists before the report is completed, with a heading but no report entry.
  // The time, read as seconds since 1970 in UTC, is 2012-04-08 10:05:30, in agreement with the
  // file's name.
  WriteFileBytes(run, "run=" + HexText("process") + "\ntime=" + HexText("1333879530") + "\n");
  const ReportPlan plan = PlanOf("r.pdf");
  // The run-record line ties the journal to the run. Without it the start would have no name of a
  // run to enter the completed report in.
  const std::string record = Record({{"input", plan.input}, {"run-record", run}}) + PlanRecordLines(plan);
  // The record holds no claim, so on the second start it reads as if no step had begun, while
  // r.pdf has already become 357.pdf. Neither a second row nor a second entry may come of that.
  for (int start = 0; start < 2; ++start) {
    // The second start finds the record again, as a cut that took the
    // journal's emptying away leaves it.
    PutRecord(record);
    Start();
    dlg.reset();
  }
  EXPECT_EQ(ReadFileBytes(Reports() + "_201204_summary.csv"), kEarlier + kRow);
  const std::vector<RunRecord> runs = ListRuns(Work());
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].reports.size(), 1u);
  const RecordedReport& report = runs[0].reports[0];
  EXPECT_EQ(report.input, Reports() + "r.pdf");
  EXPECT_EQ(report.pdf.path, Reports() + "357.pdf");
  EXPECT_EQ(report.spectrum.path, Reports() + "357.ats");
  EXPECT_EQ(report.row, kRow);
  // The entry keeps the offset where the row begins, which is the length of the summary before the
  // append. Undoing needs the place as well as the text.
  EXPECT_EQ(report.rowAt, static_cast<int64_t>(kEarlier.size()));
  RunRecord loaded = runs[0];
  // Undoing brings all three results back: the report has its old name again, 357.pdf is gone, and
  // the summary is byte for byte what it was before the row. An empty setAside shows that nothing
  // had to be left out.
  const UndoOutcome undone = UndoRun(loaded, ProcessLog(), false);
  EXPECT_TRUE(undone.setAside.empty());
  EXPECT_EQ(ReadFileBytes(Reports() + "r.pdf"), kPdf);
  EXPECT_EQ(ReadFileBytes(Reports() + "357.pdf"), "");
  EXPECT_EQ(ReadFileBytes(Reports() + "_201204_summary.csv"), kEarlier);
}

TEST_F(JournalTest, ARecordThatARunningReportHoldsIsLeftToIt) {
  WriteFileBytes(Reports() + "357.pdf", kPdf);
  WriteFileBytes(Reports() + "r.pdf", kPdf);
  auto lines = Planned();
  lines.push_back({"pdf", Reports() + "357.pdf"});
  PutRecord(Record(lines));
  // The lock is taken after the record is written and lasts until the end of the test, so it is
  // held during the whole of Start, as it would be by a report still being processed.
  FileLock running;
  ASSERT_EQ(running.Lock(Utf8ToUtf16(JournalFolder() + "0123456789abcdef.jrn").value(), false),
            FileLockResult::kLocked);
  Start();
  EXPECT_TRUE(dlg->m_Context.completedAtStart.empty());
  EXPECT_TRUE(FileExists(Reports() + "r.pdf"));
  EXPECT_TRUE(FileExists(JournalFolder() + "0123456789abcdef.jrn"));
}

TEST_F(JournalTest, AReportThatReturnsLeavesNoRecord) {
  PutReport("r.pdf");
  EXPECT_EQ(dlg->DoProcess(0), 0);
  // PutReport places the file and the next line replaces its content, so the second run meets a
  // file that cannot be read as a report and returns -1.
  PutReport("bad.pdf", {.measureNo = "9"});
  WriteFileBytes(Reports() + "bad.pdf", "no report at all");
  EXPECT_EQ(dlg->DoProcess(0), -1);
  // Checked after both a success and a failure, so a record left by either would show. The folder
  // itself has to exist, since is_empty throws for a missing one.
  EXPECT_TRUE(std::filesystem::is_empty(JournalFolder()));
}

// A batch keeps one record file, empty between reports, and leaves none; an
// empty record that a killed batch left behind is nothing to complete.
TEST_F(JournalTest, ABatchKeepsOneRecordFileEmptyBetweenReports) {
  auto records = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(JournalFolder())) found.push_back(e.path());
    return found;
  };
  {
    // The batch owns the record file for as long as it lives. The inner block ends its life before
    // the count below, so the end of the batch is tested too.
    ReportBatch batch;
    std::vector<std::filesystem::path> first;
    for (const char* name : {"a.pdf", "b.pdf"}) {
      const std::string pdf = PutReport(name, {.measureNo = name[0] == 'a' ? "001" : "002"});
      ReportOutcome result = ProcessReport(dlg->CurrentSettings(), dlg->CurrentContext(), view, pdf, false, &batch);
      EXPECT_EQ(result.status, 0);
      const auto now = records();
      ASSERT_EQ(now.size(), 1u);
      EXPECT_EQ(std::filesystem::file_size(now[0]), 0u);
      // The first report fixes the expected path and the second must find the same one. A file
      // made anew for each report would have another name or raise the count above one.
      if (first.empty()) first = now;
      EXPECT_EQ(now, first);
    }
    // Killed here, the batch would leave the empty file behind.
    std::filesystem::copy_file(first[0], JournalFolder() + "fedcba9876543210.jrn");
  }
  // Only the copy may be left. Had the batch not removed its own file when it ended, there would
  // be two.
  ASSERT_EQ(records().size(), 1u);
  Start();
  EXPECT_TRUE(dlg->m_Context.completedAtStart.empty());
  EXPECT_TRUE(view.shown.empty());
  // The empty leftover is cleared away without a message, a completed report or a file set aside.
  EXPECT_TRUE(records().empty());
}

namespace {

// Every regular file under folder (relative name -> bytes), links not followed.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  // Comparing two of these maps shows an added, removed or changed file. Empty folders do not
  // appear in them.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DiskPath(folder))) {
    // is_regular_file() follows a link to its target, so links have to be excluded separately.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    files[std::filesystem::relative(entry.path(), DiskPath(folder)).string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

}  // namespace

// Records planted in the journal (edited by hand, left by another program, of
// an older version): a record whose paths lead outside the folders it names is
// set aside and nothing of it is done; one whose files are not the files its
// run read does nothing to them. A folder elsewhere, the victim, holds files
// of the same bytes as the report's, and none of them is touched.
TEST_F(JournalTest, APlantedRecordTouchesNothingOutsideTheRunsOwnFiles) {
  struct Case {
    const char* name;
    std::function<std::string(JournalTest&, const std::string& victim)> plant;
    // The three forms are told apart below by testing for nullptr first, then for the empty
    // string, then taking the text as an ending of the file's name.
    const char* aside;  // the record set aside with this ending; "" kept; nullptr done with (removed)
    std::map<std::string, std::string> reports;  // {R} name -> bytes after the start; "" = absent
  } cases[] = {
      {"a remove step naming a file elsewhere",
       [](JournalTest& t, const std::string& v) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // The added step is the last of four and the first three are in order. The expectation
         // that r.pdf stays and 357.pdf is absent shows that the plan is checked as a whole before
         // any step runs.
         plan.steps.push_back({.kind = StepKind::kRemove, .source = v + "keep.dat"});
         return t.RecordOf(plan, {});
       },
       ".outside", {{"{R}r.pdf", kPdf}, {"{R}357.pdf", ""}}},
      {"a whole-file write naming a file elsewhere",
       [](JournalTest& t, const std::string& v) {
         ReportPlan plan = t.PlanOf("r.pdf");
         plan.steps.push_back({.kind = StepKind::kWriteWhole, .target = v + "config.ini", .bytes = "overwritten"});
         return t.RecordOf(plan, {});
       },
       ".outside", {{"{R}r.pdf", kPdf}, {"{R}357.pdf", ""}}},
      {"a move whose target leads elsewhere through ..",
       [](JournalTest& t, const std::string&) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // As text the target still begins with the reports folder, so comparing beginnings would
         // accept it. Only resolving the ".." shows where it leads.
         plan.steps[0].target = t.Reports() + "../victim/357.pdf";
         return t.RecordOf(plan, {});
       },
       ".outside", {{"{R}r.pdf", kPdf}}},
      {"an extension that leads elsewhere",
       [](JournalTest& t, const std::string&) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // The extension becomes part of a file name built from the target of step 0, so it can
         // lead out of the folder although both of the paths written in the plan lie inside.
         plan.steps[1].ext = "/../../victim/keep.dat";
         return t.RecordOf(plan, {});
       },
       ".outside", {{"{R}r.pdf", kPdf}}},
      {"a claim naming a file elsewhere, with that file's id",
       [](JournalTest& t, const std::string& v) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // All the steps are within their folders here; only the progress line points elsewhere.
         // The id is the real one of keep.dat, so comparing ids would not reject the claim.
         return t.RecordOf(plan, {Claim(0, v + "keep.dat", IdOf(v + "keep.dat"), 4)});
       },
       ".outside", {{"{R}r.pdf", kPdf}}},
      {"a row appended to a file that is no summary",
       [](JournalTest& t, const std::string&) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // notes.txt lies inside the reports folder, so the folder check alone would let it pass.
         // The name of a file that gets a row is checked as well.
         plan.steps[2].target = t.Reports() + "notes.txt";
         return t.RecordOf(plan, {});
       },
       ".outside", {{"{R}r.pdf", kPdf}}},
      {"an older record without a plan, naming a report elsewhere",
       [](JournalTest&, const std::string& v) {
         // With no plan there are no steps to compare with folders, so the record ends as
         // unreadable and not as outside.
         return Record({{"input", v + "x.pdf"}, {"converter", ""}});
       },
       ".unreadable", {{"{R}r.pdf", kPdf}}},
#ifndef _WIN32  // symbolic links a user may make are POSIX things
      {"a report folder that a link to elsewhere replaced since",
       [](JournalTest& t, const std::string& v) {
         std::filesystem::create_directories(DiskPath(t.Reports() + "sub"));
         WriteFileBytes(t.Reports() + "sub/r.pdf", kPdf);
         // The plan is made while sub is still a real folder, so the folder and the proof in it
         // are those of the original.
         ReportPlan plan = t.PlanOf("sub/r.pdf");
         plan.reportFolder = t.Reports() + "sub/";
         ResolvedFolder(plan.reportFolder, plan.reportFolder);
         plan.steps[0].target = t.Reports() + "sub/357.pdf";
         std::filesystem::rename(DiskPath(t.Reports() + "sub"), DiskPath(t.Reports() + "sub.old"));
         // From here on sub/x.pdf opens the victim's x.pdf, which exists and has the report's
         // bytes. The path still reads as one inside the report folder.
         std::filesystem::create_directory_symlink(DiskPath(v), DiskPath(t.Reports() + "sub"));
         plan.input = t.Reports() + "sub/x.pdf";
         plan.steps[0].source = plan.input;
         return t.RecordOf(plan, {});
       },
       ".outside", {{"{R}r.pdf", kPdf}}},
#endif
      {"folders elsewhere, the input's proof taken from a file of the same bytes",
       [](JournalTest& t, const std::string& v) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // The record names the victim as its own report folder, so its report paths lie inside
         // the folder it names. What stops it is the proof: it was taken from r.pdf, and x.pdf has
         // the same 18 bytes but another id.
         ResolvedFolder(v, plan.reportFolder);
         plan.input = v + "x.pdf";
         plan.steps[0] = {.kind = StepKind::kCopy, .source = plan.input, .target = v + "357.pdf", .duration = "600"};
         // The inserted step moves the spectrum copy from index 1 to 2 and the row from 2 to 3,
         // which is why the next line sets steps[3]. The copy's targetOf stays 0, as step 0 keeps
         // its place.
         plan.steps.insert(plan.steps.begin() + 1, PlanStep{.kind = StepKind::kRemove, .source = plan.input});
         plan.steps[3].target = v + "_201204_summary.csv";
         std::string bytes = Record({{"input", plan.input}});
         return bytes + PlanRecordLines(plan);
       },
       nullptr, {{"{R}r.pdf", kPdf}}},
      {"the plan of another work folder is left to it",
       [](JournalTest& t, const std::string& v) {
         ReportPlan plan = t.PlanOf("r.pdf");
         // Only the work folder differs from this program's. The record may belong to an
         // installation that will still complete it, so it must stay under its own name, unchanged
         // and without a message.
         ResolvedFolder(v, plan.workFolder);
         return t.RecordOf(plan, {});
       },
       "", {{"{R}r.pdf", kPdf}}},
#ifndef _WIN32
      {"a link as input, copied, killed before its removal: a new report under its name stays",
       [](JournalTest& t, const std::string&) {
         WriteFileBytes(t.Reports() + "target.pdf", kPdf);
         std::filesystem::remove(DiskPath(t.Reports() + "r.pdf"));
         std::filesystem::create_symlink("target.pdf", DiskPath(t.Reports() + "r.pdf"));
         // The proof is taken through the link while it still exists. The plan then copies and
         // removes instead of moving, since a move would rename the link and not the report behind
         // it.
         ReportPlan plan = t.PlanOf("r.pdf");
         plan.steps[0].kind = StepKind::kCopy;
         plan.steps.insert(plan.steps.begin() + 1, PlanStep{.kind = StepKind::kRemove, .source = plan.input});
         plan.steps[2].targetOf = 0;
         // Stands for step 0 done by the killed run. A copy has its own id, so the claim below is
         // made from 357.pdf and not from the input's proof.
         std::filesystem::copy_file(DiskPath(t.Reports() + "target.pdf"), DiskPath(t.Reports() + "357.pdf"));
         const std::string record =
             t.RecordOf(plan, {Claim(0, t.Reports() + "357.pdf", IdOf(t.Reports() + "357.pdf"), kPdf.size())});
         // The link is removed first, since writing through it would change target.pdf instead of
         // creating a new file. The removal still pending in the plan now meets a file that the
         // run never read.
         std::filesystem::remove(DiskPath(t.Reports() + "r.pdf"));
         WriteFileBytes(t.Reports() + "r.pdf", "No 999, a new report");
         return record;
       },
       nullptr, {{"{R}r.pdf", "No 999, a new report"}, {"{R}357.pdf", kPdf}, {"{R}357.ats", kAts}}},
#endif
  };
  const std::string victim = data.folder() + "victim/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseConverter("copy");
    // remove_all deletes a link itself and not what it points to, so the link left by the case
    // with the replaced folder is cleared without reaching the victim's files.
    std::filesystem::remove_all(DiskPath(Reports()));
    std::filesystem::remove_all(DiskPath(victim));
    std::filesystem::create_directories(DiskPath(Reports()));
    std::filesystem::create_directories(DiskPath(victim));
    std::filesystem::remove_all(JournalFolder());
    WriteFileBytes(Reports() + "r.pdf", kPdf);
    WriteFileBytes(Spectra() + "s.ats", kAts);
    WriteFileBytes(Reports() + "_201204_summary.csv", kEarlier);
    WriteFileBytes(Reports() + "notes.txt", "notes\r\n");
    // Each of these files holds its own name as its content, so one file written over by another
    // would show in the comparison.
    for (const char* name : {"keep.dat", "config.ini", "x.txt", "357.pdf"}) WriteFileBytes(victim + name, name);
    WriteFileBytes(victim + "x.pdf", kPdf);
    WriteFileBytes(victim + "_201204_summary.csv", kEarlier);
    const std::string record = c.plant(*this, victim);
    // The snapshot is taken after plant has run and before Start, so any difference found later is
    // the work of the recovery.
    const auto victimBefore = FilesIn(victim);
    PutRecord(record);
    view.shown.clear();

    Start();
    EXPECT_EQ(FilesIn(victim), victimBefore);
    EXPECT_EQ(ReadFileBytes(Reports() + "notes.txt"), "notes\r\n");
    for (const auto& [name, bytes] : c.reports) {
      const std::string path = Expand(name);
      if (bytes.empty()) {
        EXPECT_FALSE(FileExists(path)) << name;
      } else {
        EXPECT_EQ(ReadFileBytes(path), bytes) << name;
      }
    }
    const std::string recordPath = JournalFolder() + "0123456789abcdef.jrn";
    // The test for nullptr has to come first, because building a std::string from a null pointer
    // is undefined.
    if (c.aside == nullptr) {
      EXPECT_TRUE(std::filesystem::is_empty(JournalFolder()));
    } else if (std::string(c.aside).empty()) {
      EXPECT_EQ(ReadFileBytes(recordPath), record);
      EXPECT_TRUE(view.shown.empty());
    } else {
      EXPECT_FALSE(FileExists(recordPath));
      // The record set aside must be complete, byte for byte, so that what it asked for can still
      // be read.
      EXPECT_EQ(ReadFileBytes(recordPath + c.aside), record);
      ASSERT_EQ(view.shown.size(), 1u);
      // The two endings have different messages: one says that the record leads outside the
      // folders, the other that it cannot be read.
      EXPECT_NE(view.shown[0].text.find(std::string(c.aside) == ".outside" ? "フォルダの外" : "読めない"),
                std::string::npos)
          << view.shown[0].text;
    }
  }
}
