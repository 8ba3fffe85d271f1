/*
 * Takes one recorded run back, or lists the recorded runs, and turns the result into text and an
 * exit status. RunUndo reads the records in the work folder, picks one, asks through CliView and
 * hands it to UndoRun; the helpers before it print the list and put the question. A real undo goes
 * through StartApp before it picks a record, because start-up may itself finish an interrupted
 * undo. Paths are compared as CP932 bytes and converted to UTF-8 for printing.
 */
#include "cli/undo_command.h"

#include <algorithm>
#include <ostream>

#include "app/folders.h"
#include "app/startup.h"
#include "cli/cli_view.h"
#include "cli/process_command.h"
#include "platform/codepage.h"
#include "platform/folder.h"
#include "process/undo.h"
#include "text/narrow_path.h"

namespace {

// When either conversion fails the bytes are returned as they are, so a name that cannot be
// converted still shows instead of vanishing.
std::string Utf8Of(const std::string& cp932) {
  auto wide = Cp932ToUtf16(cp932);
  auto utf8 = wide ? Utf16ToUtf8(*wide) : std::nullopt;
  return utf8.value_or(cp932);
}

// Finds the folder without StartApp, for the listing and the dry run; a real undo takes it from
// the started context. An unknown program path is passed on as an empty string.
std::string WorkFolder() {
  ProgramFolders folders;
  WorkOutFolders(ProgramFilePath().value_or(std::u16string()), folders);
  return std::string(folders.workFolder.view());
}

// "1 report", "2 reports": the English count (Japanese has no plural).
std::string ReportCount(size_t n) { return std::to_string(n) + (n == 1 ? " report" : " reports"); }

// A report's files by name, its folder said above: "a.pdf -> 501.pdf".
std::string ReportFiles(const RecordedReport& report, const CliText& say) {
  auto name = [](const std::string& path) {
    const NarrowPathParts parts = SplitNarrowPath(path);
    return Utf8Of(std::string(parts.name) + std::string(parts.ext));
  };
  if (report.kept) return name(report.input) + say(" (name kept)", "（名前はそのまま）");
  return name(report.input) + " -> " + name(report.pdf.path);
}

void ListRun(const RunRecord& run, Terminal& term) {
  const CliText& say = term.say;
  // The count is passed twice because each language picks its own: for two reports English takes
  // {2}, "2 reports", and Japanese takes {1}, the bare 2.
  term.out << run.id << "  " << RunStartText(run) << "  " << RunFrontEndText(run.frontEnd, say.japanese()) << "  "
           << say("{2}", "{1} 件", {std::to_string(run.reports.size()), ReportCount(run.reports.size())});
  if (run.undone) term.out << "  " << say("(undone)", "（元に戻し済み）");
  term.out << "\n";
  for (const std::string& folder : RunFolders(run)) {
    term.out << "    " << Utf8Of(folder) << "\n";
    for (const RecordedReport& report : run.reports) {
      // Matched by the folder the report came from, not the one its PDF went to, and on the raw
      // bytes: converting the folder before this comparison would break the match.
      if (SplitNarrowPath(report.input).folder == folder) term.out << "      " << ReportFiles(report, say) << "\n";
    }
  }
}

// A watch keeps a run per report, so that each can be taken back alone:
// its runs of one day are listed as one entry, a line per report.
void ListWatchDay(const std::vector<const RunRecord*>& day, Terminal& term) {
  const CliText& say = term.say;
  size_t reports = 0;
  std::vector<std::string> folders;
  for (const RunRecord* run : day) {
    reports += run->reports.size();
    for (const std::string& folder : RunFolders(*run)) {
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
  }
  // day must not be empty; List sees to that by starting the group with the run at hand. The start
  // text is cut at fixed places: of "2012-12-18 11:00:00" the heading takes the first 10
  // characters, and the report lines below take "11:00:00", from position 11 on.
  term.out << RunStartText(*day.front()).substr(0, 10) << "  " << RunFrontEndText(RunFrontEnd::kWatch, say.japanese())
           << "  "
           << say("{2}, a run each", "{1} 件（1件ずつ元に戻せます）", {std::to_string(reports), ReportCount(reports)})
           << "\n";
  for (const std::string& folder : folders) term.out << "    " << Utf8Of(folder) << "\n";
  for (const RunRecord* run : day) {
    for (const RecordedReport& report : run->reports) {
      term.out << "    " << run->id << "  " << RunStartText(*run).substr(11) << "  " << ReportFiles(report, say);
      if (run->undone) term.out << "  " << say("(undone)", "（元に戻し済み）");
      term.out << "\n";
    }
  }
}

void List(const std::vector<RunRecord>& runs, Terminal& term) {
  const CliText& say = term.say;
  if (runs.empty()) {
    term.out << say("no run to take back", "元に戻せる処理はありません") << "\n";
    return;
  }
  // Marks the watch runs already printed within a day's entry, so that the outer loop passes over
  // them.
  std::vector<bool> listed(runs.size(), false);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (listed[i]) continue;
    if (runs[i].frontEnd != RunFrontEnd::kWatch) {
      ListRun(runs[i], term);
      continue;
    }
    // Newest first, as the runs come; listed where the day's newest stands.
    const std::string date = RunStartText(runs[i]).substr(0, 10);
    std::vector<const RunRecord*> day;
    // Searches all the older runs, not just the neighbours: a process run between two watch runs
    // of one day does not split their entry, and it keeps its own turn in the outer loop.
    for (size_t j = i; j < runs.size(); ++j) {
      if (runs[j].frontEnd == RunFrontEnd::kWatch && RunStartText(runs[j]).substr(0, 10) == date) {
        day.push_back(&runs[j]);
        listed[j] = true;
      }
    }
    ListWatchDay(day, term);
  }
}

// Asked as process asks before it changes anything: on a terminal, or
// answered by --yes; without either, nothing is taken back.
bool Confirmed(const RunRecord& record, CliView& view, Terminal& term) {
  const CliText& say = term.say;
  const std::string question =
      say("Take back run {1} ({2}, {4})?", "処理 {1}（{2}、{3} 件）を元に戻しますか？",
          {record.id, RunStartText(record), std::to_string(record.reports.size()), ReportCount(record.reports.size())});
  if (view.ShowMessage(MessageKind::kQuestion, Utf8ToUtf16(question).value_or(u"?")) == MessageAnswer::kOk) return true;
  term.err << "nelvarin-cli: undo: " << say("cancelled; nothing was taken back", "取り消しました。何も元に戻していません")
           << "\n";
  return false;
}

}  // namespace

int RunUndo(const UndoOptions& options, Terminal& term) {
  const CliText& say = term.say;
  // Listing and the dry run read the records only: no start-up, no log.
  if (options.list || options.dryRun) {
    const std::string work = WorkFolder();
    std::vector<RunRecord> runs = ListRuns(work);
    // --list wins when --dry-run is given too, and it ignores a RUN argument.
    if (options.list) {
      List(runs, term);
      return 0;
    }
  }
  CliView view(term, options.yes);
  RunRecord record;
  std::string work;
  ProcessContext context;
  std::vector<std::string> finishedAtStart;
  if (!options.dryRun) {
    std::optional<AppContext> started = StartApp(view, ProgramFilePath().value_or(std::u16string()), "nelvarin-cli undo",
                                                 CliSecondInstanceWords(term.say));
    if (!started) return 2;
    context = started->process;
    finishedAtStart = started->undosFinishedAtStart;
    work = std::string(context.folders.workFolder.view());
  } else {
    work = WorkFolder();
  }
  std::vector<RunRecord> runs = ListRuns(work);
  bool found = false;
  for (RunRecord& run : runs) {
    // The newest record comes first, so an empty options.run takes that one even if it is already
    // undone. A second plain undo therefore says that the run was taken back before; it does not
    // go on to the next older run.
    if (options.run.empty() || run.id == options.run) {
      record = std::move(run);
      found = true;
      break;
    }
  }
  if (!found) {
    term.err << "nelvarin-cli: undo: "
             << (options.run.empty() ? say("no run to take back", "元に戻せる処理はありません")
                                     : say("no run {1} (see undo --list)", "処理 {1} はありません（undo --list を参照）",
                                           {options.run}))
             << "\n";
    return 2;
  }
  // No question where nothing would change: a dry run only looks, and a run already undone is
  // turned down further on.
  if (!options.dryRun && !record.undone && !Confirmed(record, view, term)) return 2;
  // The outcome is read in a fixed order: a record set aside, a run already undone, then the
  // items. In a dry run context is still a default one, and so is the log passed here.
  UndoOutcome outcome = UndoRun(record, context.log, options.dryRun);
  if (!outcome.setAside.empty()) {
    // A record that names files outside its folders, or without their ids:
    // nothing of it is done.
    term.err << "nelvarin-cli: undo: "
             << (options.dryRun ? say("run {1} cannot be taken back: {2}; nothing would be changed",
                                      "処理 {1} は元に戻せません（{2}）。何も変更しません",
                                      {record.id, outcome.setAsideWhy})
                                : say("run {1} cannot be taken back: {2}; nothing changed, its record set aside: {3}",
                                      "処理 {1} は元に戻せません（{2}）。何も変更せず、記録を別名で残しました: {3}",
                                      {record.id, outcome.setAsideWhy, Utf8Of(outcome.setAside)}))
             << "\n";
    return 2;
  }
  // Has to come before the plain alreadyUndone case, which would report the same run as refused,
  // with status 2. A dry run cannot get here, since finishedAtStart stays empty without start-up.
  if (outcome.alreadyUndone &&
      std::find(finishedAtStart.begin(), finishedAtStart.end(), record.id) != finishedAtStart.end()) {
    // The undo asked for again after a kill: this start has just finished it.
    term.out << say("Run {1} ({2}, {4}): the undo that was interrupted is finished now (see the log)",
                    "処理 {1}（{2}、{3} 件）: 中断していた元に戻す処理を、いま最後まで行いました（ログを参照）",
                    {record.id, RunStartText(record), std::to_string(record.reports.size()), ReportCount(record.reports.size())})
             << "\n";
    return 0;
  }
  if (outcome.alreadyUndone) {
    term.err << "nelvarin-cli: undo: "
             << say("run {1} was taken back before; nothing changed", "処理 {1} は元に戻し済みです。何も変更していません",
                    {record.id})
             << "\n";
    return 2;
  }
  term.out << (options.dryRun ? say("Run {1} ({2}, {4}) would be taken back:",
                                    "処理 {1}（{2}、{3} 件）を元に戻すと:",
                                    {record.id, RunStartText(record), std::to_string(record.reports.size()), ReportCount(record.reports.size())})
                              : say("Run {1} ({2}, {4}) taken back:", "処理 {1}（{2}、{3} 件）を元に戻しました:",
                                    {record.id, RunStartText(record), std::to_string(record.reports.size()), ReportCount(record.reports.size())}))
           << "\n";
  for (const UndoItem& item : outcome.done) term.out << "  " << UndoItemText(item, say.japanese()) << "\n";
  if (!outcome.left.empty()) {
    term.out << (options.dryRun ? say("Would be left as it is:", "そのままになるもの:")
                                : say("Left as it is:", "そのままにしたもの:"))
             << "\n";
    for (const UndoItem& item : outcome.left) term.out << "  " << UndoItemText(item, say.japanese()) << "\n";
  }
  // One item left is enough for 1, whatever else was done: two items taken back and one left gives
  // 1.
  return outcome.left.empty() ? 0 : 1;
}
