#pragma once
// `nelvarin-cli watch INBOX --into ARCHIVE`: the unattended station. Every
// report PDF that arrives in INBOX is processed in ARCHIVE, until SIGINT or
// SIGTERM; the report in hand is finished first.

#include <functional>
#include <string>

#include "cli/process_command.h"

namespace CLI {
class App;
}

struct WatchOptions {
  std::string inbox;
  std::string archive;
  double settleSeconds = 5;
  double rescanSeconds = 30;
  bool noNotifications = false;
  bool quiet = false;
  ProcessOptions process;  // the settings for this run; paths, showPdf and yes are not used
};

// Adds the subcommand to app; when it is chosen, run is set to its work.
CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& options, std::function<int()>& run, const CliText& say);

// Exit status: 0 after a stop by signal, 2 when the folders are unusable or
// another instance runs.
int RunWatch(const WatchOptions& options, Terminal& term);
