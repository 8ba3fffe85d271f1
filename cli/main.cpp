// nelvarin-cli: the headless front end over the core. Each subcommand adds
// its options here and leaves its work in a Run function that returns the
// exit code.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/explain.h"
#include "cli/process_command.h"
#include "platform/terminal.h"

namespace {

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  UseUtf8Console();
  CLI::App app{"Nelvarin without its dialog: works on the analysis reports of the gamma spectrometer."};
  app.name("nelvarin-cli");
  app.require_subcommand(1);

  // The chosen subcommand's work, run once parsing has succeeded.
  std::function<int()> run;

  std::string explainFile;
  CLI::App* explain = app.add_subcommand(
      "explain", "Print the record that a report yields: a converter text, or a PDF converted on a copy.");
  explain->add_option("FILE", explainFile, "A converter text (code page 932) or a report PDF")->required();
  explain->callback([&] {
    run = [&] {
      if (LooksLikePdf(explainFile)) return RunExplainPdf(explainFile, std::cout, std::cerr);
      return RunExplain(explainFile, std::cout, std::cerr);
    };
  });

  ProcessOptions process;
  CLI::App* proc = app.add_subcommand(
      "process",
      "Process report PDFs as a drop on the dialog does: rename, pair the spectrum, write the CSVs, log.\n"
      "A folder stands for the files directly in it. Settings come from the dialog's preference file;\n"
      "the options below change them for this run only and are never saved.");
  proc->add_option("PATH", process.paths, "Report PDFs, or folders that hold them")->required();
  const std::map<std::string, int> renameModes{{"number", 0}, {"datetime", 1}, {"keep", 2}};
  const std::map<std::string, int> duplicateModes{{"branch", 0}, {"duration", 1}};
  proc->add_option("--rename", process.renameMode,
                   "New name: the measurement number, the date and time, or keep the name (summary only)")
      ->transform(CLI::CheckedTransformer(renameModes))
      ->option_text("number|datetime|keep");
  proc->add_option("--duplicate", process.duplicateMode,
                   "On a taken name add a branch number or the measuring duration")
      ->transform(CLI::CheckedTransformer(duplicateModes))
      ->option_text("branch|duration");
  CLI::Option* atsFolder =
      proc->add_option("--ats-folder", process.atsFolder, "Pair with the spectrum files of this folder")
          ->option_text("DIR");
  proc->add_flag("--no-pairing", process.noPairing, "Do not pair spectrum files")->excludes(atsFolder);
  proc->add_flag_callback("--per-report-csv", [&] { process.perReportCsv = 1; }, "Also write a CSV per report");
  proc->add_flag_callback("--no-per-report-csv", [&] { process.perReportCsv = 0; }, "No CSV per report");
  proc->add_flag_callback("--show-pdf", [&] { process.showPdf = 1; }, "Open each renamed PDF");
  proc->add_flag_callback("--no-show-pdf", [&] { process.showPdf = 0; }, "Do not open the renamed PDFs");
  proc->add_flag("--debug", process.debug, "Show the converter's path and command line for every report");
  proc->add_flag("-y,--yes", process.yes, "Answer OK to the confirmation and to the many-PDFs question");
  proc->callback([&] {
    run = [&] {
      Terminal term{std::cin, std::cout, std::cerr, IsTerminal(0), IsTerminal(2)};
      return RunProcess(process, term);
    };
  });

  try {
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> args = Utf8Arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    // The program's own --help shows every subcommand with its options; a
    // subcommand's --help shows that subcommand alone.
    if (app.get_subcommands().empty()) {
      std::cout << app.help("", CLI::AppFormatMode::All);
      return 0;
    }
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const CLI::App* failed = app.got_subcommand(explain) ? explain : app.got_subcommand(proc) ? proc : &app;
    std::cerr << "nelvarin-cli: " << e.what() << "\n\n" << failed->help();
    return kUsageError;
  }
  return run ? run() : kUsageError;
}
