#pragma once
// The subcommands of nelvarin-cli, one object each: a command adds itself
// and its options to the parser, and runs once the parser has chosen it.
// A new command is one more class in cli/commands.cpp and one more line in
// CliCommands().

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_text.h"

namespace CLI {
class App;
}

class CliCommand {
 public:
  virtual ~CliCommand() = default;
  // Adds the command and its options to app; the options write into the
  // command's own fields.
  virtual CLI::App* Add(CLI::App& app, const CliText& say) = 0;
  // Sees the whole command line (UTF-8, without the program's name) before
  // it is parsed.
  virtual void Prepare(const std::vector<std::string>& args) { (void)args; }
  // The command's work, once parsing has succeeded; returns the exit code.
  virtual int Run(const CliText& say) = 0;
};

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<CliCommand>> CliCommands();
