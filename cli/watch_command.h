#pragma once
// `nelvarin-cli watch INBOX --into ARCHIVE`: the unattended station. Every
// report PDF that arrives in INBOX is processed in ARCHIVE, until SIGINT or
// SIGTERM; the report in hand is finished first.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "cli/process_command.h"

namespace CLI {
class App;
}

struct InboxEvent;

struct WatchOptions {
  std::string inbox;
  std::string archive;
  double settleSeconds = 5;
  double rescanSeconds = 30;
  // A station may copy its spectrum files at the end of the day: a report
  // without one waits this long for it (--spectrum-wait).
  double spectrumWaitSeconds = 12 * 3600;
  bool noNotifications = false;
  bool settleOnly = false;  // the settle time decides even where the system tells of a writer's close
  bool quiet = false;
  ProcessOptions process;  // the settings for this run; paths, showPdf and yes are not used
  // --install: the station (this watch, with its icon) is started at every
  // logon; --uninstall: no longer. Neither runs the watch.
  bool install = false;
  bool uninstall = false;
  // The arguments after "watch" as given (UTF-8), for --install to keep.
  std::vector<std::string> arguments;

  // For a front end that runs the watch itself (the station): its stop and
  // pause (the signals' stop when null), and what happens, as it happens.
  std::atomic<bool>* stop = nullptr;
  const std::atomic<bool>* paused = nullptr;
  std::function<void(const std::u16string& inbox, const std::u16string& archive)> started;
  std::function<void(const InboxEvent&)> events;
};

// Adds the subcommand to app; when it is chosen, run is set to its work.
CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& options, std::function<int()>& run, const CliText& say);

// Before parsing args (the whole command line, UTF-8): "watch --uninstall"
// needs no folders; the arguments after "watch" are kept for --install.
void PrepareWatchCommand(CLI::App& watch, WatchOptions& options, const std::vector<std::string>& args);

// The station's program, beside nelvarin-cli (Windows: nelvarin-station.exe,
// the watch with an icon in the notification area and no console), and the
// name of its logon entry.
inline constexpr char16_t kStationProgramName[] = u"nelvarin-station.exe";
inline constexpr char16_t kStationLogonName[] = u"Nelvarin station";

// Exit status: 0 after a stop by signal, 2 when the folders are unusable or
// another instance runs.
int RunWatch(const WatchOptions& options, Terminal& term);
