// nelvarin-cli: the headless front end over the core. Each subcommand is
// one object of cli/commands.cpp: it adds its options and runs its work,
// returning the exit code. Texts of our own come in English and Japanese (say("...",
// "...")), and option errors go through ParseErrorText (cli/cli_parsing.h).

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_parsing.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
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

  // The command the parser chose.
  const std::vector<std::unique_ptr<CliCommand>> commands = CliCommands();
  CliCommand* chosen = nullptr;
  for (const auto& command : commands) {
    CLI::App* sub = command->Add(app, say);
    sub->callback([&chosen, c = command.get()] { chosen = c; });
  }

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
    for (const auto& command : commands) command->Prepare(args);
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "nelvarin-cli: " << ParseErrorText(app, e, say) << "\n";
    return kUsageError;
  }
  return chosen != nullptr ? chosen->Run(say) : kUsageError;
}
