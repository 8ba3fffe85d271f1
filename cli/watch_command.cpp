#include "cli/watch_command.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "app/startup.h"
#include "cli/cli_view.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dir_watch.h"
#include "platform/terminal.h"
#include "process/inbox_watch.h"
#include "report/text_utils.h"

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_StopWatch{false};

extern "C" void OnStopSignal(int) { g_StopWatch.store(true); }

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value_or(std::string("?")); }

std::string ClockText() {
  const LocalTime t = GetLocalTime();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

// A folder given on the command line, as a full UTF-16 path; an error message
// when it cannot be watched or written.
std::optional<std::u16string> UsableFolder(const char* what, const std::string& arg, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    err << "nelvarin-cli: watch: " << what << " is not a folder: " << arg << "\n";
    return std::nullopt;
  }
  std::string full = fs::absolute(arg, ec).lexically_normal().string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  auto wide = Utf8ToUtf16(full);
  if (ec || !wide) {
    err << "nelvarin-cli: watch: " << what << " cannot be named: " << arg << "\n";
    return std::nullopt;
  }
  if (!IsWritableFolder(*wide)) {
    err << "nelvarin-cli: watch: " << what << " is not writable: " << full << "\n";
    return std::nullopt;
  }
  return wide;
}

// Signals end the watch between two reports, never inside one.
class StopSignals {
 public:
  StopSignals() {
    g_StopWatch.store(false);
    m_Int = std::signal(SIGINT, OnStopSignal);
    m_Term = std::signal(SIGTERM, OnStopSignal);
  }
  ~StopSignals() {
    std::signal(SIGINT, m_Int);
    std::signal(SIGTERM, m_Term);
  }

 private:
  void (*m_Int)(int);
  void (*m_Term)(int);
};

}  // namespace

CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& options, std::function<int()>& run) {
  CLI::App* watch = app.add_subcommand(
      "watch",
      "Watch INBOX for report PDFs: each one, once complete, is moved into ARCHIVE (never overwriting)\n"
      "and processed there. Runs until Ctrl-C or SIGTERM, finishing the report in hand. Failed reports\n"
      "stay in ARCHIVE and are listed in ARCHIVE/_failed.txt. Settings as for process.");
  watch->add_option("INBOX", options.inbox, "The folder the instrument writes its reports to")->required();
  watch->add_option("--into", options.archive, "The folder the reports are processed in")
      ->required()
      ->option_text("ARCHIVE");
  watch->add_option("--settle", options.settleSeconds,
                    "Take a PDF once its size and time have not changed for this long (default 5)")
      ->check(CLI::Range(0.0, 86400.0))
      ->option_text("SECONDS");
  watch->add_option("--rescan", options.rescanSeconds,
                    "List INBOX at least this often, for shares without change notifications (default 30)")
      ->check(CLI::Range(0.05, 86400.0))
      ->option_text("SECONDS");
  watch->add_flag("--no-notifications", options.noNotifications,
                  "Find new files by the rescans alone, as on a network share");
  watch->add_flag("-q,--quiet", options.quiet, "No line per report done (for services); problems still show");

  ProcessOptions& process = options.process;
  const std::map<std::string, int> renameModes{{"number", 0}, {"datetime", 1}, {"keep", 2}};
  const std::map<std::string, int> duplicateModes{{"branch", 0}, {"duration", 1}};
  watch->add_option("--rename", process.renameMode, "New name: the measurement number, the date and time, or keep")
      ->transform(CLI::CheckedTransformer(renameModes))
      ->option_text("number|datetime|keep");
  watch->add_option("--duplicate", process.duplicateMode, "On a taken name add a branch number or the duration")
      ->transform(CLI::CheckedTransformer(duplicateModes))
      ->option_text("branch|duration");
  CLI::Option* atsFolder =
      watch->add_option("--ats-folder", process.atsFolder, "Pair with the spectrum files of this folder")
          ->option_text("DIR");
  watch->add_flag("--no-pairing", process.noPairing, "Do not pair spectrum files")->excludes(atsFolder);
  watch->add_flag_callback("--per-report-csv", [&process] { process.perReportCsv = 1; }, "Also write a CSV per report");
  watch->add_flag_callback("--no-per-report-csv", [&process] { process.perReportCsv = 0; }, "No CSV per report");
  watch->callback([&options, &run] {
    run = [&options] {
      Terminal term{std::cin, std::cout, std::cerr, IsTerminal(0), IsTerminal(2)};
      return RunWatch(options, term);
    };
  });
  return watch;
}

int RunWatch(const WatchOptions& options, Terminal& term) {
  // Everything is checked before start-up, which empties the log.
  auto inbox = UsableFolder("INBOX", options.inbox, term.err);
  if (!inbox) return 2;
  auto archive = UsableFolder("ARCHIVE", options.archive, term.err);
  if (!archive) return 2;
  if (IsSameEntry(*inbox, *archive)) {
    term.err << "nelvarin-cli: watch: INBOX and ARCHIVE must be two folders: " << options.inbox << "\n";
    return 2;
  }
  // The processing names its files in code page 932.
  if (!Utf16ToCp932(*archive + u"/x.pdf")) {
    term.err << "nelvarin-cli: watch: ARCHIVE's path has characters code page 932 lacks: " << options.archive
             << "\n";
    return 2;
  }
  std::optional<std::string> spectrumFolder;
  if (options.process.atsFolder) {
    spectrumFolder = SpectrumFolderText(*options.process.atsFolder, term.err);
    if (!spectrumFolder) return 2;
  }

  CliView view(term, true);
  if (CheckSingleInstance(view) != 0) return 2;

  CNelvarinDlg dlg(view);
  const ProcessOptions& p = options.process;
  if (p.renameMode) dlg.m_RenameMode = *p.renameMode;
  if (p.duplicateMode) dlg.m_DuplicateMode = *p.duplicateMode;
  if (p.perReportCsv) dlg.m_PerReportCSV = *p.perReportCsv;
  if (p.noPairing) dlg.m_ATSPairing = 0;
  if (spectrumFolder) {
    std::memset(g_ParamRec.atsFolderPath, 0, sizeof(g_ParamRec.atsFolderPath));
    std::memcpy(g_ParamRec.atsFolderPath, spectrumFolder->data(), spectrumFolder->size());
    dlg.m_ATSPairing = 1;
  }
  // Nobody watches the screen of a station at night: a viewer per report
  // would pile up windows.
  dlg.m_ShowPDF = 0;
  dlg.m_Debug = 0;

  InboxWatchSettings settings;
  settings.inbox = *inbox;
  settings.archive = *archive;
  settings.settle = std::chrono::milliseconds(static_cast<int64_t>(options.settleSeconds * 1000));
  settings.rescan = std::chrono::milliseconds(static_cast<int64_t>(options.rescanSeconds * 1000));
  settings.notifications = !options.noNotifications;

  auto process = [&dlg](const std::u16string& pdf) {
    ReportOutcome outcome;
    auto narrow = Utf16ToCp932(pdf);
    if (!narrow || !dlg.m_PDFFilePath.Assign(*narrow)) {
      outcome.failedStep = "file name: too long, or characters code page 932 lacks";
      return outcome;
    }
    outcome.ok = dlg.DoProcess(0) == 0;
    if (!outcome.ok) outcome.failedStep = "processing (the log tells which step)";
    return outcome;
  };

  const bool quiet = options.quiet;
  auto report = [&term, quiet](const InboxEvent& e) {
    std::string line = ClockText() + " ";
    const std::string archived =
        e.archivedName.empty() || e.archivedName == e.name ? "" : " (in ARCHIVE as " + Utf8(e.archivedName) + ")";
    switch (e.kind) {
      case InboxEventKind::kProcessed:
        if (quiet) return;
        term.out << line << "processed " << Utf8(e.name) << archived << "\n" << std::flush;
        return;
      case InboxEventKind::kFailed:
        line += "failed " + Utf8(e.name) + archived + ": " + e.detail;
        break;
      case InboxEventKind::kLeftAlone:
        line += "left alone " + Utf8(e.name) + ": " + e.detail;
        break;
      case InboxEventKind::kGone:
      case InboxEventKind::kStillWriting:
      case InboxEventKind::kNotReadable:
        line += Utf8(e.name) + ": " + e.detail;
        break;
      case InboxEventKind::kProblem:
        line += e.detail;
        break;
    }
    term.err << line << "\n" << std::flush;
  };

  if (!quiet)
    term.out << "watching " << Utf8(*inbox) << " into " << Utf8(*archive) << "; Ctrl-C stops after the report in hand\n"
             << std::flush;
  StopSignals signals;
  InboxWatch watch(settings, process, report);
  watch.Run(g_StopWatch);
  if (!quiet) term.out << "stopped\n" << std::flush;
  return 0;
}
