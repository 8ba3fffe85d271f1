// nelvarin-cli: the headless front end over the core. Each subcommand adds
// its options here and leaves its work in a Run function that returns the
// exit code. Texts of our own come in English and Japanese (say("...",
// "...")), and option errors go through ParseErrorText (cli/cli_parsing.h).

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_parsing.h"
#include "cli/cli_text.h"
#include "cli/dry_run.h"
#include "cli/explain.h"
#include "cli/log_command.h"
#include "cli/process_command.h"
#include "cli/report_command.h"
#include "cli/undo_command.h"
#include "cli/watch_command.h"
#include "output/process_log.h"
#include "platform/terminal.h"

namespace {

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console();
  const CliText say(CliLanguageFromEnvironment());
  CLI::App app{say("Works on the analysis reports of the gamma spectrometer without the dialog.",
                   "ガンマ線スペクトロメータの解析レポートをダイアログなしで処理します。")};
  app.name("nelvarin-cli");
  SetUpHelp(app, say);
  app.require_subcommand(1);

  // The chosen subcommand's work, run once parsing has succeeded.
  std::function<int()> run;

  std::string explainFile;
  CLI::App* explain = app.add_subcommand(
      "explain", say("Print the record that a report yields (a converter text or a report PDF)",
                     "レポートから読み取る値を表示する（変換後のテキストまたはレポートPDF）"));
  explain->add_option("FILE", explainFile, say("A converter text (code page 932) or a report PDF",
                                               "変換後のテキスト（コードページ932）またはレポートPDF"))
      ->required();
  explain->callback([&] {
    run = [&] {
      if (LooksLikePdf(explainFile)) return RunExplainPdf(explainFile, std::cout, std::cerr, say);
      return RunExplain(explainFile, std::cout, std::cerr, say);
    };
  });

  ProcessOptions process;
  CLI::App* proc = app.add_subcommand(
      "process", say("Process report PDFs as a drop on the dialog does",
                     "レポートPDFをダイアログへのドロップと同じように処理する"));
  proc->footer(say("Settings come from the dialog's preference file; the options change them for this run only.",
                   "設定はダイアログの設定ファイルから読みます。オプションはこの実行だけ設定を変え、保存しません。"));
  proc->add_option("PATH", process.paths,
                   say("Report PDFs, or folders that hold them", "レポートPDF、またはそれを入れたフォルダ"))
      ->required();
  AddProcessOptions(*proc, process, say);
  const std::string output = say("Output", "出力");
  proc->add_flag_callback("--show-pdf", [&] { process.showPdf = 1; },
                          say("Open each renamed PDF", "名前を変えたPDFを開く"))
      ->group(output);
  proc->add_flag_callback("--no-show-pdf", [&] { process.showPdf = 0; },
                          say("Do not open the renamed PDFs", "名前を変えたPDFを開かない"))
      ->group(output);
  const std::string running = say("Run", "実行");
  proc->add_flag("--debug", process.debug,
                 say("Show the converter and its command line for each report",
                     "レポート毎に変換プログラムとそのコマンドラインを表示する"))
      ->group(running);
  AddJobsOption(*proc, process.jobs, say)->group(running);
  proc->add_flag("-q,--quiet", process.quiet,
                 say("No line per report (its new name) and no end text; for scripts",
                     "レポート毎の行（新しい名前）と終わりの文を出さない（スクリプト用）"))
      ->group(running);
  proc->add_flag("--again", process.again,
                 say("Process again the reports whose measurement already has its row in the summary, or whose PDF "
                     "a run produced (skipped otherwise)",
                     "サマリに行がある測定や、処理済みのpdfと同じファイルも、もう一度処理する（既定では飛ばす）"))
      ->group(running);
  proc->add_flag("-y,--yes", process.yes,
                 say("Answer OK to every question", "すべての問い合わせにOKと答える"))
      ->group(running);
  DryRunOptions dryRun;
  CLI::Option* dryRunFlag =
      proc->add_flag("--dry-run", dryRun.on,
                     say("Change nothing; show what each report would become now, or why it would fail",
                         "何も変更せず、各レポートが今どうなるか、または失敗の理由を表示する"))
          ->group(running);
  proc->add_option("--format", dryRun.tsv,
                   say("The dry run's output: columns for people, or tab-separated",
                       "ドライランの出力: 人が読む表、またはタブ区切り"))
      ->transform(OneOf(say, {{"table", "0"}, {"tsv", "1"}}))
      ->needs(dryRunFlag)
      ->group(running);
  proc->callback([&] {
    run = [&] {
      Terminal term{std::cin, std::cout, std::cerr, IsTerminal(0), IsTerminal(2), say};
      if (dryRun.on) return RunDryRun(process, dryRun, term);
      return RunProcess(process, term);
    };
  });

  ReportOptions report;
  CLI::App* rep = app.add_subcommand(
      "report", say("Write a folder's month as one HTML page: rows, caesium chart, what needs attention",
                    "フォルダの1か月分を1枚のHTMLページにする（一覧、セシウムのグラフ、確認が必要なもの）"));
  rep->add_option("FOLDER", report.folder,
                  say("A folder of processed reports and their summary CSVs", "処理済みのレポートとサマリcsvのフォルダ"))
      ->required()
      ->check(ExistingFolder(say));
  rep->add_option("--month", report.month,
                  say("The month to show; default: the latest with a summary", "表示する月（既定: サマリのある最新の月）"))
      ->check(CLI::Validator(
          [say](std::string& text) -> std::string {
            if (IsMonthText(text)) return "";
            return say("\"{1}\" is not a month YYYYMM", "\"{1}\" は年月 YYYYMM ではありません", {text});
          },
          "", "month"))
      ->option_text("YYYYMM");
  rep->add_option("-o,--output", report.output,
                  say("The page's file; default: FOLDER/_YYYYMM_report.html", "ページのファイル（既定: フォルダ/_YYYYMM_report.html）"))
      ->option_text(say("FILE.html", "ファイル.html"));
  rep->callback([&] { run = [&] { return RunReport(report, std::cout, std::cerr, say); }; });

  WatchOptions watchOptions;
  CLI::App* watchCommand = AddWatchCommand(app, watchOptions, run, say);

  UndoOptions undo;
  CLI::App* undoCommand = app.add_subcommand(
      "undo", say("Take back the last run (or the one named): names, spectrum copies, CSVs and summary rows",
                  "直前の処理（または指定した処理）を元に戻す: ファイル名、atsファイルのコピー、csv、サマリの行"));
  undoCommand->add_option("RUN", undo.run, say("A run as undo --list names it", "undo --list が示す処理"));
  undoCommand->add_flag("--list", undo.list, say("List the runs that can be taken back", "元に戻せる処理を一覧する"));
  undoCommand->add_flag("--dry-run", undo.dryRun,
                        say("Change nothing; show what would be taken back", "何も変更せず、元に戻すものを表示する"));
  undoCommand->callback([&] {
    run = [&] {
      Terminal term{std::cin, std::cout, std::cerr, IsTerminal(0), IsTerminal(2), say};
      return RunUndo(undo, term);
    };
  });

  int logRun = 0;
  CLI::App* logCommand = app.add_subcommand(
      "log", say("Print the processing log of the current run, or of an earlier one, in UTF-8",
                 "現在の処理ログ、またはそれより前の実行のログをUTF-8で表示する"));
  CLI::Option* runOption =
      logCommand
          ->add_option("--run", logRun,
                       say("An earlier run that processed reports: 1 the last (log.1.txt) to 9",
                           "レポートを処理した以前の実行: 1 が直前（log.1.txt）、9 まで"))
          ->check(CLI::Range(0, kKeptRuns))
          ->option_text("N");
  logCommand
      ->add_flag_callback("--previous", [&] { logRun = 1; },
                          say("The last run that processed reports (--run 1)", "レポートを処理した直前の実行（--run 1）"))
      ->excludes(runOption);
  logCommand->callback([&] { run = [&] { return RunLog(logRun, std::cout, std::cerr, say); }; });

  // --version answers on every command, so that a script may ask the
  // command it is about to run.
  const std::string version = "nelvarin-cli " NELVARIN_VERSION;
  const std::string versionHelp = say("Show the program's version", "プログラムのバージョンを表示する");
  app.set_version_flag("--version", version, versionHelp);
  for (CLI::App* command : app.get_subcommands({})) command->set_version_flag("--version", version, versionHelp);

  try {
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> args = Utf8Arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    // "nelvarin-cli help [COMMAND]" as people type it: the command's help.
    if (!args.empty() && args.front() == "help") {
      args.erase(args.begin());
      args.resize(std::min<size_t>(args.size(), 1));
      args.push_back("--help");
    }
    PrepareWatchCommand(*watchCommand, watchOptions, args);
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "nelvarin-cli: " << ParseErrorText(app, e, say) << "\n";
    return kUsageError;
  }
  return run ? run() : kUsageError;
}
