/*
 * Defines the subcommands of the command line tool and hands them out as a list. Each object works
 * in two phases: Add registers the command with CLI11 and binds the options to the object's own
 * fields, then Run reads what parsing has put there. The parser therefore holds addresses into
 * these objects, which must stay alive and in place until parsing is over. The work itself is done
 * by the Run functions of other files; this code decides which one is called, with which streams,
 * and which option values are accepted.
 */
#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>

#include "cli/cli_parsing.h"
#include "cli/dry_run.h"
#include "cli/explain.h"
#include "cli/log_command.h"
#include "cli/process_command.h"
#include "cli/report_command.h"
#include "cli/undo_command.h"
#include "cli/watch_command.h"
#include "output/process_log.h"
#include "platform/terminal.h"
#include "text/file_kind.h"

namespace {

// 0 and 2 are the descriptors of standard input and standard error. Standard output is not probed,
// because questions and progress are written to stderr. The standard streams cannot be copied, so
// the Terminal refers to the global ones.
Terminal StandardTerminal(const CliText& say) {
  return Terminal{std::cin, std::cout, std::cerr, IsTerminal(0), IsTerminal(2), say};
}

// One FILE argument serves two readers, one for converter texts and one for report PDFs; the user
// does not say which kind it is.
class ExplainCommand final : public CliCommand {
 public:
  CLI::App* Add(CLI::App& app, const CliText& say) override {
    CLI::App* explain = app.add_subcommand(
        "explain", say("Print the record that a report yields (a converter text or a report PDF)",
                       "レポートから読み取る値を表示する（変換後のテキストまたはレポートPDF）"));
    explain->add_option("FILE", m_file, say("A converter text (code page 932) or a report PDF",
                                            "変換後のテキスト（コードページ932）またはレポートPDF"))
        ->required();
    return explain;
  }
  int Run(const CliText& say) override {
    // The path alone is handed to the test, before either reader runs, so the file's name has to
    // fit its kind.
    if (IsPdfName(std::string_view(m_file))) return RunExplainPdf(m_file, std::cout, std::cerr, say);
    return RunExplain(m_file, std::cout, std::cerr, say);
  }

 private:
  std::string m_file;
};

// Holds two sets of options: m_options applies to a real run and to a preview alike, m_dryRun only
// to the preview. Since both paths get the same m_options, a preview sees the same overrides as
// the run it stands for.
class ProcessCommand final : public CliCommand {
 public:
  CLI::App* Add(CLI::App& app, const CliText& say) override {
    CLI::App* proc = app.add_subcommand(
        "process", say("Process report PDFs as a drop on the dialog does",
                       "レポートPDFをダイアログへのドロップと同じように処理する"));
    proc->footer(say("Settings come from the dialog's preference file; the options change them for this run only.",
                     "設定はダイアログの設定ファイルから読みます。オプションはこの実行だけ設定を変え、保存しません。"));
    proc->add_option("PATH", m_options.paths,
                     say("Report PDFs, or folders that hold them", "レポートPDF、またはそれを入れたフォルダ"))
        ->required();
    AddProcessOptions(*proc, m_options, say);
    AddOutputOptions(*proc, say);
    AddRunOptions(*proc, say);
    return proc;
  }
  int Run(const CliText& say) override {
    Terminal term = StandardTerminal(say);
    // The preview takes the place of the run; RunProcess is not reached when --dry-run is given.
    if (m_dryRun.on) return RunDryRun(m_options, m_dryRun, term);
    return RunProcess(m_options, term);
  }

 private:
  void AddOutputOptions(CLI::App& proc, const CliText& say) {
    const std::string output = say("Output", "出力");
    // Both flags write a number into one field instead of binding a bool. With neither given, the
    // field keeps its initial value, so "not said" stays distinct from yes and no and the stored
    // preference can apply.
    proc.add_flag_callback("--show-pdf", [this] { m_options.showPdf = 1; },
                           say("Open each renamed PDF", "名前を変えたPDFを開く"))
        ->group(output);
    proc.add_flag_callback("--no-show-pdf", [this] { m_options.showPdf = 0; },
                           say("Do not open the renamed PDFs", "名前を変えたPDFを開かない"))
        ->group(output);
  }

  void AddRunOptions(CLI::App& proc, const CliText& say) {
    const std::string running = say("Run", "実行");
    proc.add_flag("--debug", m_options.debug,
                  say("Show the converter and its command line for each report",
                      "レポート毎に変換プログラムとそのコマンドラインを表示する"))
        ->group(running);
    AddJobsOption(proc, m_options.jobs, say)->group(running);
    proc.add_flag("-q,--quiet", m_options.quiet,
                  say("No line per report (its new name) and no end text; for scripts",
                      "レポート毎の行（新しい名前）と終わりの文を出さない（スクリプト用）"))
        ->group(running);
    proc.add_flag("--again", m_options.again,
                  say("Process again the reports whose measurement already has its row in the summary, or whose "
                      "PDF a run produced (skipped otherwise)",
                      "サマリに行がある測定や、処理済みのpdfと同じファイルも、もう一度処理する（既定では飛ばす）"))
        ->group(running);
    proc.add_flag("-y,--yes", m_options.yes, say("Answer OK to every question", "すべての問い合わせにOKと答える"))
        ->group(running);
    // The pointer is kept so that --format below can name this flag as its requirement.
    CLI::Option* dryRunFlag =
        proc.add_flag("--dry-run", m_dryRun.on,
                      say("Change nothing; show what each report would become now, or why it would fail",
                          "何も変更せず、各レポートが今どうなるか、または失敗の理由を表示する"))
            ->group(running);
    // The field is a bool, so transform first rewrites the word to a digit: "tsv" becomes "1" and
    // is stored as true, "table" becomes "0" and false. Because of needs, --format without
    // --dry-run is a parsing error and not an option silently ignored.
    proc.add_option("--format", m_dryRun.tsv,
                    say("The dry run's output: columns for people, or tab-separated",
                        "ドライランの出力: 人が読む表、またはタブ区切り"))
        ->transform(OneOf(say, {{"table", "0"}, {"tsv", "1"}}))
        ->needs(dryRunFlag)
        ->group(running);
  }

  ProcessOptions m_options;
  DryRunOptions m_dryRun;
};

class ReportCommand final : public CliCommand {
 public:
  CLI::App* Add(CLI::App& app, const CliText& say) override {
    CLI::App* rep = app.add_subcommand(
        "report", say("Write a folder's month as one HTML page: rows, caesium chart, what needs attention",
                      "フォルダの1か月分を1枚のHTMLページにする（一覧、セシウムのグラフ、確認が必要なもの）"));
    // The folder is checked while parsing, so a missing one is reported as a usage error and Run
    // is not entered.
    rep->add_option("FOLDER", m_options.folder,
                    say("A folder of processed reports and their summary CSVs",
                        "処理済みのレポートとサマリcsvのフォルダ"))
        ->required()
        ->check(ExistingFolder(say));
    // The validator returns an empty string to accept a value and otherwise the error text. It
    // captures say by value because the parser keeps the lambda after Add has returned. It runs
    // only when --month is given; without it the field keeps its initial value and the report
    // picks the month.
    rep->add_option("--month", m_options.month,
                    say("The month to show; default: the latest with a summary",
                        "表示する月（既定: サマリのある最新の月）"))
        ->check(CLI::Validator(
            [say](std::string& text) -> std::string {
              if (IsMonthText(text)) return "";
              return say("\"{1}\" is not a month YYYYMM", "\"{1}\" は年月 YYYYMM ではありません", {text});
            },
            "", "month"))
        ->option_text("YYYYMM");
    rep->add_option("-o,--output", m_options.output,
                    say("The page's file; default: FOLDER/_YYYYMM_report.html",
                        "ページのファイル（既定: フォルダ/_YYYYMM_report.html）"))
        ->option_text(say("FILE.html", "ファイル.html"));
    return rep;
  }
  int Run(const CliText& say) override { return RunReport(m_options, std::cout, std::cerr, say); }

 private:
  ReportOptions m_options;
};

// The watch's options and its run are its own file's (cli/watch_command.h).
class WatchCommand final : public CliCommand {
 public:
  // The returned subcommand is also kept in m_command, since Prepare has to hand the same object
  // to PrepareWatchCommand.
  CLI::App* Add(CLI::App& app, const CliText& say) override {
    m_command = AddWatchCommand(app, m_options, m_run, say);
    return m_command;
  }
  // Add must have been called before: m_command is null until then and is dereferenced here. This
  // step comes before parsing, so m_options does not yet hold the values of the command line.
  void Prepare(const std::vector<std::string>& args) override { PrepareWatchCommand(*m_command, m_options, args); }
  int Run(const CliText& say) override {
    // The Terminal lives on this stack frame, and RunWatch uses it by reference until the watch
    // ends.
    Terminal term = StandardTerminal(say);
    return RunWatch(m_options, term);
  }

 private:
  WatchOptions m_options;
  std::function<int()> m_run;  // the station's program runs the watch through it; here Run does
  // Not owned: CLI11 keeps its subcommands in the parent app, so this pointer is valid only as
  // long as that app.
  CLI::App* m_command = nullptr;
};

// No option here excludes another, so --list, --dry-run and --yes can arrive together with a RUN;
// which one takes precedence is settled in RunUndo, not by the parser.
class UndoCommand final : public CliCommand {
 public:
  CLI::App* Add(CLI::App& app, const CliText& say) override {
    CLI::App* undo = app.add_subcommand(
        "undo", say("Take back the last run (or the one named): names, spectrum copies, CSVs and summary rows",
                    "直前の処理（または指定した処理）を元に戻す: ファイル名、atsファイルのコピー、csv、サマリの行"));
    // Not marked as required: left out, the field keeps its initial value, which the help
    // describes as the last run.
    undo->add_option("RUN", m_options.run, say("A run as undo --list names it", "undo --list が示す処理"));
    undo->add_flag("--list", m_options.list, say("List the runs that can be taken back", "元に戻せる処理を一覧する"));
    undo->add_flag("--dry-run", m_options.dryRun,
                   say("Change nothing; show what would be taken back", "何も変更せず、元に戻すものを表示する"));
    undo->add_flag("-y,--yes", m_options.yes,
                   say("Take the run back without asking (needed without a terminal)",
                       "確認せずに元に戻す（端末がないときに必要）"));
    return undo;
  }
  int Run(const CliText& say) override {
    Terminal term = StandardTerminal(say);
    return RunUndo(m_options, term);
  }

 private:
  UndoOptions m_options;
};

// Both options end in the one number m_run: 0 is the current run, 1 the last one that processed
// reports, and higher numbers are older.
class LogCommand final : public CliCommand {
 public:
  CLI::App* Add(CLI::App& app, const CliText& say) override {
    CLI::App* log = app.add_subcommand(
        "log", say("Print the processing log of the current run, or of an earlier one, in UTF-8",
                   "現在の処理ログ、またはそれより前の実行のログをUTF-8で表示する"));
    // The range starts at 0, so --run 0 is accepted and means the same as no option. The upper
    // limit comes from kKeptRuns, but the help text spells it out as 9 in both languages; change
    // them together.
    CLI::Option* runOption = log->add_option("--run", m_run,
                                             say("An earlier run that processed reports: 1 the last (log.1.txt) to 9",
                                                 "レポートを処理した以前の実行: 1 が直前（log.1.txt）、9 まで"))
                                 ->check(CLI::Range(0, kKeptRuns))
                                 ->option_text("N");
    // A shorthand that writes 1 into the field --run is bound to. With excludes the parser refuses
    // the two together; otherwise --previous --run 3 would leave one value overwriting the other.
    log->add_flag_callback("--previous", [this] { m_run = 1; },
                           say("The last run that processed reports (--run 1)",
                               "レポートを処理した直前の実行（--run 1）"))
        ->excludes(runOption);
    return log;
  }
  int Run(const CliText& say) override { return RunLog(m_run, std::cout, std::cerr, say); }

 private:
  int m_run = 0;
};

}  // namespace

// The commands sit on the heap, so a growing or moved vector moves only the pointers. The field
// addresses and the captured this pointers that Add gives to the parser stay valid, as they would
// not with objects stored in the vector itself.
std::vector<std::unique_ptr<CliCommand>> CliCommands() {
  std::vector<std::unique_ptr<CliCommand>> commands;
  commands.push_back(std::make_unique<ExplainCommand>());
  commands.push_back(std::make_unique<ProcessCommand>());
  commands.push_back(std::make_unique<ReportCommand>());
  commands.push_back(std::make_unique<WatchCommand>());
  commands.push_back(std::make_unique<UndoCommand>());
  commands.push_back(std::make_unique<LogCommand>());
  return commands;
}
