#pragma once
// Between CLI11 and the user: values checked with sentences of our own, a
// short --help with the options in groups, and every parse error turned into
// one sentence that names the option, the value given and what is allowed,
// in the locale's language (cli/cli_text.h).
//
// A command in main.cpp uses it so:
//   SetUpHelp(app, say);             once, before the first add_subcommand
//   opt->transform(OneOf(say, {{"number", "0"}, {"datetime", "1"}}));
//   opt->check(ExistingFolder(say));
//   opt->group(say("Naming", "ファイル名"));
// and main prints ParseErrorText(app, e, say) for every CLI::ParseError.

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

#include "cli/cli_text.h"

// A value from a fixed list. choices: each word the user may give and the
// text the option then converts ("number" -> "0"; {"csv", "csv"} keeps the
// word). Refuses others with `"foo" is not one of number, datetime, keep`,
// and the help shows the words as the option's value: number|datetime|keep.
CLI::Validator OneOf(const CliText& say, std::vector<std::pair<std::string, std::string>> choices);

// A duration with its unit, "90s", "30m", "12h" (a bare number: seconds),
// converted to seconds: `"x" is not a duration such as 90s, 30m or 12h`.
CLI::Validator Duration(const CliText& say);

// A folder that exists: `"x" is not a folder`.
CLI::Validator ExistingFolder(const CliText& say);

// The help flag, the help's labels in the language and a formatter that keeps
// each option on one short line. Subcommands take these over when they are
// added, so this comes first.
void SetUpHelp(CLI::App& app, const CliText& say);

// The command a parse error belongs to: the last subcommand given, or app.
CLI::App& FailedCommand(CLI::App& app);

// One line, without the program's name and line end, for what CLI11 threw
// while parsing app's command line.
std::string ParseErrorText(CLI::App& app, const CLI::ParseError& e, const CliText& say);
