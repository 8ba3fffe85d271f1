#pragma once
// `nelvarin-cli process PATH...`: a drop of these paths on the dialog, run
// headless. Settings come from the preference file; options change them for
// this run only and are never saved.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_text.h"
#include "process/process_settings.h"

namespace CLI {
class App;
class Option;
}


struct ProcessOptions {
  std::vector<std::string> paths;       // files, or folders standing for the files directly in them
  std::optional<RenameMode> renameMode;
  std::optional<DuplicateMode> duplicateMode;
  std::optional<std::string> atsFolder;  // pairing on, with this spectrum folder
  bool noPairing = false;
  std::optional<int> perReportCsv;
  std::optional<int> showPdf;
  bool debug = false;
  bool yes = false;    // answer OK to every question
  bool again = false;  // process again the reports counted before (left otherwise)
  bool quiet = false;  // no line per report
  std::optional<int> jobs;  // converters at once; none: one a core (at most 8)
};

struct Terminal {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool inIsTerminal = false;
  bool errIsTerminal = false;
  CliText say{};  // the language of our own messages
};

// The paths as a drop would hand them over (absolute, UTF-16): a folder stands
// for the files directly in it, in name order. false (said on err) when a
// folder cannot be listed or a path does not exist.
bool CollectPaths(const std::vector<std::string>& args, std::vector<std::u16string>& out, std::ostream& err,
                  const CliText& say);

// "no PDF file among the given paths" and why, in say's language.
const char* NoPdfText(const CliText& say);

// The spectrum folder as the settings keep it: absolute, code page 932,
// ending with the separator; none (said on err) when dir cannot be one.
std::optional<std::string> SpectrumFolderText(const std::string& dir, std::ostream& err, const CliText& say);

// Adds the options that change the settings for one run, shared by process
// and watch: --rename, --duplicate (group Naming), --ats-folder, --no-pairing
// (Spectrum pairing), --per-report-csv, --no-per-report-csv (Output).
void AddProcessOptions(CLI::App& command, ProcessOptions& options, const CliText& say);

// --jobs N: converters at once, ahead of the report being placed.
CLI::Option* AddJobsOption(CLI::App& command, std::optional<int>& jobs, const CliText& say);

// The --ats-folder option as SpectrumFolderText makes it, into folder; false
// (said on err) when it was given but cannot be one.
bool SpectrumFolderOption(const ProcessOptions& options, std::optional<std::string>& folder, std::ostream& err,
                          const CliText& say);

// The stored settings changed by the options for this run only.
void ApplyOptions(const ProcessOptions& options, const std::optional<std::string>& spectrumFolder,
                  ProcessSettings& settings);

// Exit status: 0 when every PDF found was processed or left as counted
// before (a line on stderr names its row; nothing is lost), 1 when one or
// more failed, 2 when the run was cancelled, refused or another instance runs.
int RunProcess(const ProcessOptions& options, Terminal& term);
