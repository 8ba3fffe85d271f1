/*
 * Turns command-line values into what CLI11 converts and turns its failures into sentences. A
 * validator returns an empty string to accept a value and a sentence to refuse it; those for word
 * lists and durations also rewrite the value. SetUpHelp installs the formatter, its labels and the
 * help flag, and the formatter reads the same type names and descriptions that the validators
 * leave on an option. After a failed parse, ParseErrorText finds the command concerned, picks a
 * branch by the error's class and cuts names and values out of CLI11's English message. Where a
 * cut or a lookup fails, that message is returned unchanged.
 */
#include "cli/cli_parsing.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace {

// OneOf registers its validator under this name and Allowed finds it again by it, so both must use
// the same constant.
constexpr const char* kOneOfName = "one of";

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

std::string Join(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The piece of text between before and after (either may be empty for the
// start or the end), or nothing.
std::optional<std::string> Between(const std::string& text, const std::string& before, const std::string& after) {
  // Both searches take the first match, and after is looked for only behind before. "--a excludes
  // --b" with an empty before and " excludes " as after gives "--a". An empty piece that was found
  // is an empty string, not nothing.
  size_t start = 0;
  if (!before.empty()) {
    size_t at = text.find(before);
    if (at == std::string::npos) return std::nullopt;
    start = at + before.size();
  }
  size_t end = after.empty() ? text.size() : text.find(after, start);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(start, end - start);
}

// What an option takes, for a sentence: the words of its list joined by
// commas, or the name of its value.
std::string Allowed(const CLI::Option& option, const CliText& say) {
  // get_validator throws OptionNotFound when the option has no word list. The empty handler below
  // lets the function go on to the option's own text and then its type.
  try {
    const CLI::Validator* oneOf = const_cast<CLI::Option&>(option).get_validator(kOneOfName);
    std::string words = oneOf->get_description();
    // The description holds the words joined by bars, so "number|datetime" becomes "number,
    // datetime". The replacement has no bar in it, so searching on from the same position always
    // moves forward.
    for (size_t at = words.find('|'); at != std::string::npos; at = words.find('|', at)) words.replace(at, 1, ", ");
    return say("one of {1}", "{1} のいずれか", {words});
  } catch (const CLI::OptionNotFound&) {
  }
  if (!option.get_option_text().empty()) return option.get_option_text();
  std::string type = option.get_type_name();
  // CLI11 appends validator descriptions to the type name after a colon; only the base type in
  // front is kept, or the whole name when there is no colon.
  return type.substr(0, type.find(':'));
}

// A description as the middle of a sentence: "Report PDFs" -> "report PDFs".
std::string InSentence(std::string description) {
  // The second character decides: "PDF folder" keeps its capital because "D" follows, while "A
  // folder" becomes "a folder". Text that starts with a Japanese character is left alone.
  if (description.size() > 1 && description[0] >= 'A' && description[0] <= 'Z' &&
      ((description[1] >= 'a' && description[1] <= 'z') || description[1] == ' ')) {
    description[0] = static_cast<char>(description[0] - 'A' + 'a');
  }
  return description;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // With a filter, get_subcommands lists the commands defined; without one, as in FailedCommand,
  // it lists those given on the command line. CLI11 keeps option groups as nameless subcommands,
  // hence the test for a name.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
    names.push_back(sub->get_name());
  }
  return names;
}

// "nelvarin-cli process", as the user types it.
std::string CommandLineName(const CLI::App& command) {
  std::string name = command.get_name();
  // Walks up to the root app and puts each parent's name in front.
  for (const CLI::App* up = command.get_parent(); up != nullptr; up = up->get_parent()) {
    name = up->get_name() + " " + name;
  }
  return name;
}

std::string NotExpected(const CLI::App& command, const std::string& arg, const CliText& say) {
  const std::string help = CommandLineName(command) + " --help";
  if (StartsWith(arg, "-")) {
    // The value is cut off, so "--foo=3" is reported as "--foo".
    std::string name = arg.substr(0, arg.find('='));
    if (command.get_parent() == nullptr) {
      return say("{1}: not an option; see {2}", "{1}: そのようなオプションはありません（{2} を参照）", {name, help});
    }
    return say("{1}: not an option of {2}; see {3}", "{1}: {2} のオプションではありません（{3} を参照）",
               {name, command.get_name(), help});
  }
  return say("{1}: not expected here; see {2}", "{1}: ここには指定できません（{2} を参照）", {Quoted(arg), help});
}

// Columns a text takes on a terminal: the kana and kanji of our Japanese
// texts (three bytes in UTF-8) take two, everything else one per character.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    // Lead bytes E0 to EF start a three-byte character and count two; ASCII and the other lead
    // bytes count one. "コマンド" is 12 bytes and gives 8 columns.
    width += c >= 0xE0 && c < 0xF0 ? 2 : 1;
  }
  return width;
}

// The help, short: what the command does, its usage, its arguments and its
// options by group, one line each, the help flag last, and its commands.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter(std::string commandsHeading, std::string footer)
      : m_commandsHeading(std::move(commandsHeading)), m_footer(std::move(footer)) {}

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::stringstream out;
    if (!app->get_description().empty()) out << app->get_description() << "\n\n";
    out << make_usage(app, name);
    out << make_positionals(app);
    // A required option is one of the command's arguments, not an option.
    auto optional = [](const CLI::Option* opt) { return opt->nonpositional() && !opt->get_required(); };
    std::vector<std::string> groups = app->get_groups();
    const CLI::Option* help = app->get_help_ptr();
    if (help != nullptr) {
      // The help flag's group goes last.
      auto at = std::find(groups.begin(), groups.end(), help->get_group());
      // Moves this one group to the end and keeps the order of the rest: Options, Naming, Output
      // becomes Naming, Output, Options.
      if (at != groups.end()) std::rotate(at, at + 1, groups.end());
    }
    for (const std::string& group : groups) {
      std::vector<const CLI::Option*> options =
          app->get_options([&](const CLI::Option* opt) { return opt->get_group() == group && optional(opt); });
      // An empty group name is how CLI11 hides an option. A group whose options are all required
      // is empty here, since make_positionals lists those, and gets no heading.
      if (!group.empty() && !options.empty()) out << make_group(group, false, options);
    }
    out << make_subcommands(app, mode);
    if (!app->get_footer().empty()) out << "\n" << app->get_footer() << "\n";
    // Only the top-level app gets this footer, as it points to the help of the commands.
    if (app->get_parent() == nullptr) out << "\n" << m_footer << "\n";
    return out.str();
  }

  // "Usage: nelvarin-cli watch [OPTIONS] INBOX --into ARCHIVE": the required
  // options after the arguments.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, name);
    std::string required;
    for (const CLI::Option* opt : app->get_options([](const CLI::Option* o) { return o->nonpositional() && o->get_required(); }))
      required += " " + opt->get_name(false, true).substr(0, opt->get_name(false, true).find(',')) + make_option_opts(opt);
    // CLI11 ends the usage with line breaks, so the required options go in before them to stay on
    // the usage line. In the loop above, a name list such as "-o,--out" is cut to the part before
    // its comma.
    const size_t end = usage.find_last_not_of('\n');
    if (end != std::string::npos) usage.insert(end + 1, required);
    return usage;
  }

  // The positional arguments and the required options under one heading.
  std::string make_positionals(const CLI::App* app) const override {
    std::vector<const CLI::Option*> opts = app->get_options(
        [](const CLI::Option* o) { return !o->get_group().empty() && (o->get_positional() || o->get_required()); });
    // Arguments first, then required options, each in the order they were added, which matches the
    // usage line.
    std::stable_partition(opts.begin(), opts.end(), [](const CLI::Option* o) { return o->get_positional(); });
    if (opts.empty()) return "";
    // The heading is a label key; SetUpHelp maps it to "Arguments" in the user's language.
    return make_group("Positionals", true, opts);
  }

  // A group under its name in the language ("Options", which CLI11 gives a
  // subcommand's help flag, included).
  std::string make_group(std::string group, bool is_positional, std::vector<const CLI::Option*> opts) const override {
    // get_label returns the key itself when no label is set, so group names that callers have
    // already translated pass through.
    std::string out = "\n" + get_label(group) + ":\n";
    for (const CLI::Option* opt : opts) out += make_option(opt, is_positional);
    return out;
  }

  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    (void)is_positional;  // a required option stands among the arguments under its own name
    // The option itself is asked whether it is positional, not the parameter: a required "--into"
    // listed among the arguments would otherwise be looked up by a positional name it lacks.
    return Line(make_option_name(opt, opt->get_positional()) + make_option_opts(opt), make_option_desc(opt));
  }

  // "--rename number|datetime|keep": the option's own text, else the words
  // of its list, else its value's name; nothing about what it excludes.
  std::string make_option_opts(const CLI::Option* opt) const override {
    // An expected maximum of 0 marks a flag, which takes no value to show.
    if (opt->get_positional() || opt->get_expected_max() == 0) return "";
    if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
    std::string type = opt->get_type_name();
    // The last colon separates the latest validator description from the type:
    // "TEXT:number|datetime" shows "number|datetime". A type without a colon is translated through
    // the labels.
    size_t colon = type.rfind(':');
    std::string out = " " + (colon == std::string::npos ? get_label(type) : type.substr(colon + 1));
    if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
    return out;
  }

  // Every command under one heading, one line each.
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
    std::vector<const CLI::App*> commands =
        app->get_subcommands([](const CLI::App* s) { return !s->get_name().empty() && !s->get_disabled(); });
    if (commands.empty()) return "";
    std::string out = "\n" + m_commandsHeading + ":\n";
    for (const CLI::App* command : commands) out += Line(command->get_name(), command->get_description());
    return out;
  }

 private:
  // "  name   description", the descriptions in one column.
  std::string Line(const std::string& name, const std::string& description) const {
    std::string out = "  " + name;
    size_t width = 2 + DisplayWidth(name);
    // At least one space must fit between name and description, and the subtraction below must not
    // wrap around. With a column width of 34, a name of 31 columns leaves one space; one of 32
    // puts the description on the next line, indented by the full 34.
    if (width + 1 > column_width_) {
      out += "\n";
      width = 0;
    }
    out.append(column_width_ - width, ' ');
    return out + description + "\n";
  }

  std::string m_commandsHeading;
  std::string m_footer;
};

}  // namespace

// The returned validator holds its own copies of say and the choices, so it can outlive the
// caller's. Words are compared exactly, case included, and the first match wins. Attach it with
// transform: CLI11's check works on a copy and would lose the replacement. The words joined by
// bars become the description that the help and Allowed read.
CLI::Validator OneOf(const CliText& say, std::vector<std::pair<std::string, std::string>> choices) {
  std::vector<std::string> words;
  for (const auto& choice : choices) words.push_back(choice.first);
  return CLI::Validator(
      [say, choices, words](std::string& value) -> std::string {
        for (const auto& choice : choices) {
          if (value == choice.first) {
            value = choice.second;
            return "";
          }
        }
        return say("\"{1}\" is not one of {2}", "\"{1}\" は {2} のいずれでもありません", {value, Join(words, ", ")});
      },
      Join(words, "|"), kOneOfName);
}

CLI::Validator Duration(const CliText& say) {
  CLI::Validator duration(
      [say](std::string& value) -> std::string {
        // A number and its unit, as people write a wait: 90s, 30m, 12h; a
        // bare number counts seconds.
        double amount = 0;
        size_t used = 0;
        try {
          // stod throws for text without a number and for one out of range; used is then 0, which
          // the test below refuses.
          amount = std::stod(value, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        const std::string unit = used > 0 ? value.substr(used) : std::string();
        const double scale = unit.empty() || unit == "s" ? 1 : unit == "m" ? 60 : unit == "h" ? 3600 : 0;
        // A scale of 0 marks an unknown unit. The negated comparison refuses NaN along with
        // negative amounts. The limit is 604800 seconds, so "168h" passes and "169h" does not.
        if (used == 0 || scale == 0 || !(amount >= 0) || amount * scale > 7 * 86400.0) {
          return say("\"{1}\" is not a duration such as 90s, 30m or 12h (a week at most)",
                     "\"{1}\" は 90s、30m、12h のような時間ではありません（最長1週間）", {value});
        }
        value = std::to_string(amount * scale);
        return "";
      },
      "", "duration");
  return duration;
}

CLI::Validator ExistingFolder(const CliText& say) {
  CLI::Validator folder(
      [say](std::string& value) -> std::string {
        std::error_code ec;
        // With the error code, a path that can't be examined counts as no folder instead of
        // throwing out of the parse.
        if (std::filesystem::is_directory(value, ec)) return "";
        return say("\"{1}\" is not a folder", "\"{1}\" はフォルダではありません", {value});
      },
      "", "folder");
  folder.non_modifying();
  return folder;
}

// Subcommands share this one formatter, so a label set here holds for the help of every command
// that inherits it.
void SetUpHelp(CLI::App& app, const CliText& say) {
  auto formatter = std::make_shared<HelpFormatter>(
      say("Commands", "コマンド"),
      say("\"nelvarin-cli COMMAND --help\" shows a command's options.",
          "「nelvarin-cli コマンド --help」でコマンドのオプションを表示します。"));
  formatter->column_width(34);
  formatter->label("Usage", say("Usage", "使い方"));
  formatter->label("OPTIONS", say("OPTIONS", "オプション"));
  // CLI11 picks the singular or plural key by how many subcommands the app allows; both show the
  // same word.
  formatter->label("SUBCOMMAND", say("COMMAND", "コマンド"));
  formatter->label("SUBCOMMANDS", say("COMMAND", "コマンド"));
  formatter->label("Positionals", say("Arguments", "引数"));
  formatter->label("TEXT", say("TEXT", "文字列"));
  // The keys are CLI11's type names, which make_option_opts looks up. ParseErrorText compares the
  // untranslated names, so changing a label here doesn't affect it.
  formatter->label("INT", say("NUMBER", "整数"));
  formatter->label("UINT", say("NUMBER", "整数"));
  formatter->label("FLOAT", say("NUMBER", "数値"));
  formatter->label("Options", say("Options", "オプション"));
  app.formatter(formatter);
  app.set_help_flag("-h,--help", say("Show this help", "このヘルプを表示する"));
}

// Goes down through the commands as they were parsed, taking the last at each level; with none
// given, app itself is returned.
CLI::App& FailedCommand(CLI::App& app) {
  CLI::App* command = &app;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().back();
  return *command;
}

std::string ParseErrorText(CLI::App& app, const CLI::ParseError& e, const CliText& say) {
  CLI::App& command = FailedCommand(app);
  const std::string message = e.what();
  // Gives null for a name the failed command doesn't have, which the branches below use to check
  // that a piece cut from a message really is an option.
  auto option = [&](const std::string& name) { return command.get_option_no_throw(name); };

  // Our validators have written the sentence after the option's name.
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return message;

  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // Each app keeps its own leftovers, so the root's are tried when the command has none. Only
    // the first is reported.
    std::vector<std::string> extras = command.remaining();
    if (extras.empty()) extras = app.remaining();
    if (!extras.empty()) return NotExpected(command, extras.front(), say);
    return message;
  }

  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    if (&command == &app && app.get_require_subcommand_min() > 0 && StartsWith(message, "A subcommand")) {
      std::string commands = Join(CommandNames(app), ", ");
      // A leftover word tells a mistyped command from a missing one: with "proces" left over, the
      // sentence quotes it and lists the commands. A leftover that starts with a dash is reported
      // as an unknown option instead.
      std::vector<std::string> given = app.remaining();
      if (given.empty()) {
        return say("COMMAND: none given; expected one of {1}", "コマンド: 指定がありません（{1} のいずれか）",
                   {commands});
      }
      if (StartsWith(given.front(), "-")) return NotExpected(app, given.front(), say);
      return say("COMMAND: \"{1}\" is not one of {2}", "コマンド: \"{1}\" は {2} のいずれでもありません",
                 {given.front(), commands});
    }
    // "--into is required" yields "--into", whose description then says what was expected.
    if (auto name = Between(message, "", " is required")) {
      if (const CLI::Option* missing = option(*name)) {
        return say("{1}: none given; expected {2}", "{1}: 指定がありません（{2}）",
                   {*name, say.japanese() ? missing->get_description() : InSentence(missing->get_description())});
      }
    }
    return message;
  }

  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    auto name = Between(message, "", ":");
    // The message has two shapes, the name before a colon or after " arguments to ". The second is
    // tried when the first gives no known option.
    if (!name || option(*name) == nullptr) name = Between(message, " arguments to ", ",");
    if (name && option(*name) != nullptr) {
      return say("{1}: no value given; expected {2}", "{1}: 値がありません（{2}）",
                 {*name, Allowed(*option(*name), say)});
    }
    return message;
  }

  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    std::optional<std::string> name, value;
    // "Could not convert: --n = abc" gives the name "--n" and the value "abc". The next shape puts
    // the value before the name, and the last carries only a flag's name.
    if (auto pair = Between(message, "Could not convert: ", "")) {
      name = Between(*pair, "", " = ");
      value = Between(*pair, " = ", "");
    } else if (auto v = Between(message, "The value ", " is not an allowed value for ")) {
      value = v;
      name = Between(message, " is not an allowed value for ", "");
    } else if (auto flag = Between(message, "", ": ")) {
      if (option(*flag) != nullptr) {
        return say("{1}: takes no value", "{1}: 値は指定できません", {*flag});
      }
    }
    // Flags are handled before the type is looked at, because for them any value is wrong, not
    // just one of the wrong kind.
    if (name && value && option(*name) != nullptr && option(*name)->get_expected_max() == 0) {
      return say("{1}: takes no value, \"{2}\" given", "{1}: 値は指定できません（\"{2}\" が指定されました）",
                 {*name, *value});
    }
    if (name && value && option(*name) != nullptr) {
      std::string type = option(*name)->get_type_name();
      type = type.substr(0, type.find(':'));
      if (type == "INT" || type == "UINT") {
        return say("{1}: \"{2}\" is not a whole number", "{1}: \"{2}\" は整数ではありません", {*name, *value});
      }
      if (type == "FLOAT") {
        return say("{1}: \"{2}\" is not a number", "{1}: \"{2}\" は数値ではありません", {*name, *value});
      }
      return say("{1}: \"{2}\" is not a valid value; expected {3}", "{1}: \"{2}\" は使えない値です（{3}）",
                 {*name, *value, Allowed(*option(*name), say)});
    }
    return message;
  }

  if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
    auto first = Between(message, "", " excludes ");
    auto second = Between(message, " excludes ", "");
    // Both names are only quoted back, so neither is looked up in the command.
    if (first && second) {
      return say("{1}: not allowed together with {2}", "{1}: {2} と同時には指定できません", {*first, *second});
    }
    return message;
  }

  if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
    auto first = Between(message, "", " requires ");
    auto second = Between(message, " requires ", "");
    if (first && second) {
      return say("{1}: needs {2} as well", "{1}: {2} も指定してください", {*first, *second});
    }
    return message;
  }

  return message;
}
