// nelvarin-cli: the headless front end over the core. Each subcommand adds
// its options here and leaves its work in a Run function that returns the
// exit code.

#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>

#include "cli/explain.h"

namespace {

constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Nelvarin without its dialog: works on the analysis reports of the gamma spectrometer."};
  app.name("nelvarin-cli");
  app.require_subcommand(1);

  // The chosen subcommand's work, run once parsing has succeeded.
  std::function<int()> run;

  std::string explainFile;
  CLI::App* explain = app.add_subcommand("explain", "Print the record that a converter text file yields.");
  explain->add_option("FILE", explainFile, "Code page 932 text written by the converter")->required();
  explain->callback([&] { run = [&] { return RunExplain(explainFile, std::cout, std::cerr); }; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const CLI::App* failed = app.got_subcommand(explain) ? explain : &app;
    std::cerr << "nelvarin-cli: " << e.what() << "\n\n" << failed->help();
    return kUsageError;
  }
  return run ? run() : kUsageError;
}
