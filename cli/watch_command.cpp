#include "cli/watch_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/param_rec.h"
#include "app/startup.h"
#include "cli/cli_parsing.h"
#include "cli/cli_view.h"
#include "output/process_log.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dir_watch.h"
#include "platform/terminal.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "process/failure_text.h"
#include "process/inbox_watch.h"
#include "process/journal.h"
#include "process/processing.h"
#include "process/read_ahead.h"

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
std::optional<std::u16string> UsableFolder(const char* what, const std::string& arg, std::ostream& err,
                                           const CliText& say) {
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    err << "nelvarin-cli: watch: " << say("{1} is not a folder: {2}", "{1} はフォルダではありません: {2}", {what, arg})
        << "\n";
    return std::nullopt;
  }
  std::string full = fs::absolute(arg, ec).lexically_normal().string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  auto wide = Utf8ToUtf16(full);
  if (ec || !wide) {
    err << "nelvarin-cli: watch: " << say("{1} cannot be named: {2}", "{1} のパスを扱えません: {2}", {what, arg})
        << "\n";
    return std::nullopt;
  }
  if (!IsWritableFolder(*wide)) {
    err << "nelvarin-cli: watch: "
        << say("{1} is not writable: {2}", "{1} に書き込めません: {2}", {what, full}) << "\n";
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

CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& options, std::function<int()>& run, const CliText& say) {
  CLI::App* watch = app.add_subcommand(
      "watch", say("Watch a folder: process every report PDF that arrives there, in another folder",
                   "フォルダを見張り、届いたレポートPDFを別のフォルダで処理する"));
  watch->footer(say("Each PDF, once complete, is moved into ARCHIVE without overwriting anything and processed "
                    "there; failures are listed in ARCHIVE/_failed.txt. Runs until Ctrl-C or SIGTERM, finishing "
                    "the report in hand. Settings as for process.",
                    "完成したPDFは上書きせずにARCHIVEへ移して処理します。失敗はARCHIVE/_failed.txtに記録します。"
                    "Ctrl-CまたはSIGTERMで、処理中のレポートを終えてから止まります。設定はprocessと同じです。"));
  watch->add_option("INBOX", options.inbox,
                    say("The folder the reports arrive in", "レポートが届くフォルダ"))
      ->required();
  watch->add_option("--into", options.archive,
                    say("The folder the reports are moved to and processed in", "レポートを移して処理するフォルダ"))
      ->required()
      ->option_text("ARCHIVE");
  const std::string watching = say("Watching", "見張り");
  watch->add_option("--settle", options.settleSeconds,
                    say("Take a PDF the system cannot tell about (a share, another user's file) once its size "
                        "and time stayed for this long (5); others are taken once their writer closed them",
                        "書き手が閉じたか分からないPDF（共有フォルダ、他の利用者のファイル）は、サイズと時刻がこの秒数"
                        "変わらなければ取り込む（5）。分かるものは閉じた時点で取り込む"))
      ->check(CLI::Range(0.0, 86400.0))
      ->option_text(say("SECONDS", "秒"))
      ->group(watching);
  watch->add_option("--rescan", options.rescanSeconds,
                    say("List INBOX at least this often, for shares without notifications (30)",
                        "通知のない共有フォルダのため、少なくともこの秒数ごとにINBOXを見直す（30）"))
      ->check(CLI::Range(0.05, 86400.0))
      ->option_text(say("SECONDS", "秒"))
      ->group(watching);
  watch->add_option("--spectrum-wait", options.spectrumWaitSeconds,
                    say("How long a report without its spectrum file waits in INBOX for one to arrive in the "
                        "spectrum folder before it fails (12h; 0: fails at once)",
                        "atsファイルのないレポートを、atsフォルダに届くまでINBOXで待つ時間（12h。0ならすぐ失敗）"))
      ->transform(Duration(say))
      ->option_text(say("DURATION", "時間"))
      ->group(watching);
  watch->add_flag("--settle-only", options.settleOnly,
                  say("Take every PDF by the settle time alone, as on a share, even where the system tells that "
                      "its writer closed it",
                      "書き手が閉じたか分かるPDFも、共有フォルダと同じく待ち時間（--settle）だけで取り込む"))
      ->group(watching);
  watch->add_flag("--no-notifications", options.noNotifications,
                  say("Find new files by the rescans alone", "見直しだけで新しいファイルを探す"))
      ->group(watching);
  watch->add_flag("-q,--quiet", options.quiet,
                  say("No line per report done (for services)", "レポート毎の行を出さない（サービス用）"))
      ->group(watching);

  const std::string station = say("Station", "ステーション");
  watch->add_flag("--install", options.install,
                  say("Start this watch at every logon, with an icon in the notification area (Windows)",
                      "この見張りをログオンのたびに通知領域のアイコン付きで開始する（Windows）"))
      ->group(station);
  watch->add_flag("--uninstall", options.uninstall,
                  say("Start no watch at logon any more (Windows)", "ログオン時の見張りの開始をやめる（Windows）"))
      ->group(station);

  AddProcessOptions(*watch, options.process, say);
  AddJobsOption(*watch, options.process.jobs, say);
  watch->callback([&options, &run, say] {
    run = [&options, say] {
      Terminal term{std::cin, std::cout, std::cerr, IsTerminal(0), IsTerminal(2), say};
      return RunWatch(options, term);
    };
  });
  return watch;
}

void PrepareWatchCommand(CLI::App& watch, WatchOptions& options, const std::vector<std::string>& args) {
  auto at = std::find(args.begin(), args.end(), "watch");
  if (at == args.end()) return;
  options.arguments.assign(at + 1, args.end());
  if (std::find(at, args.end(), "--uninstall") != args.end()) {
    for (const char* name : {"INBOX", "--into"}) {
      if (CLI::Option* opt = watch.get_option_no_throw(name)) opt->required(false);
    }
  }
}

namespace {

// A command line's argument as Windows splits it again: quoted, with the
// quotes and the backslashes before them escaped.
std::u16string Quoted(std::u16string_view arg) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  return out + u"\"";
}

// --install and --uninstall.
int RunStationSetup(const WatchOptions& options, Terminal& term, const std::u16string& inbox,
                    const std::u16string& archive) {
  const CliText& say = term.say;
  if (kLogonCommandsPlace[0] == '\0') {
    term.err << "nelvarin-cli: watch: "
             << say("this system starts the watch through its service manager: systemctl --user enable --now "
                    "nelvarin-watch.service",
                    "このシステムではサービスとして開始します: systemctl --user enable --now nelvarin-watch.service")
             << "\n";
    return 2;
  }
  if (options.uninstall) {
    const bool removed = RemoveLogonCommand(kStationLogonName);
    term.out << (removed ? say("the watch no longer starts at logon", "ログオン時に見張りを開始しないようにしました")
                         : say("no watch was set to start at logon", "ログオン時に開始する見張りはありません"))
             << "\n";
    return 0;
  }
  const std::u16string program = ProgramFilePath().value_or(std::u16string());
  const PathParts parts = SplitPath(program);
  std::u16string line = Quoted(parts.drive + parts.dir + kStationProgramName) + u" " + Quoted(inbox) + u" --into " +
                        Quoted(archive);
  // The other options as they were given, folders and --install aside.
  const std::vector<std::string>& args = options.arguments;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--install" || args[i] == options.inbox) continue;
    if (args[i] == "--into") {
      ++i;
      continue;
    }
    if (args[i].rfind("--into=", 0) == 0) continue;
    line += u" " + Quoted(Utf8ToUtf16(args[i]).value_or(u"?"));
  }
  if (!SetLogonCommand(kStationLogonName, line)) {
    term.err << "nelvarin-cli: watch: "
             << say("the logon entry cannot be written: {1}", "ログオン時の開始を設定できません: {1}",
                    {kLogonCommandsPlace})
             << "\n";
    return 2;
  }
  term.out << say("the watch starts at every logon: {1}", "ログオンのたびに見張りを開始します: {1}", {Utf8(line)})
           << "\n";
  return 0;
}

// The folders and options checked before start-up, which empties the log;
// 0, or the exit code.
int CheckWatchFolders(const WatchOptions& options, Terminal& term, std::optional<std::u16string>& inbox,
                      std::optional<std::u16string>& archive, std::optional<std::string>& spectrumFolder) {
  const CliText& say = term.say;
  inbox = UsableFolder("INBOX", options.inbox, term.err, say);
  if (!inbox) return 2;
  archive = UsableFolder("ARCHIVE", options.archive, term.err, say);
  if (!archive) return 2;
  if (IsSameEntry(*inbox, *archive)) {
    term.err << "nelvarin-cli: watch: "
             << say("INBOX and ARCHIVE must be two folders: {1}", "INBOXとARCHIVEは別のフォルダにしてください: {1}",
                    {options.inbox})
             << "\n";
    return 2;
  }
  // The processing names its files in code page 932.
  if (!Utf16ToCp932(*archive + u"/x.pdf")) {
    term.err << "nelvarin-cli: watch: "
             << say("ARCHIVE's path has characters that code page 932 lacks: {1}",
                    "ARCHIVEのパスにコードページ932にない文字があります: {1}", {options.archive})
             << "\n";
    return 2;
  }
  if (!SpectrumFolderOption(options.process, spectrumFolder, term.err, say)) return 2;
  return 0;
}

std::chrono::milliseconds Milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

InboxWatchSettings WatchSettingsOf(const WatchOptions& options, const std::u16string& inbox,
                                   const std::u16string& archive) {
  InboxWatchSettings watchSettings;
  watchSettings.inbox = inbox;
  watchSettings.archive = archive;
  watchSettings.settle = Milliseconds(options.settleSeconds);
  watchSettings.rescan = Milliseconds(options.rescanSeconds);
  watchSettings.spectrumWait = Milliseconds(options.spectrumWaitSeconds);
  watchSettings.notifications = !options.noNotifications;
  watchSettings.paused = options.paused;
  watchSettings.takeOnClose = !options.settleOnly;
  return watchSettings;
}

// What the watch does with a report once it lies in the archive, and the
// reading ahead of the reports that settle together.
class WatchProcessing {
 public:
  WatchProcessing(const ProcessSettings& settings, const ProcessContext& context, CliView& view, const CliText& say,
                  const std::u16string& archive, std::chrono::milliseconds settle)
      : m_settings(settings),
        m_context(context),
        m_view(view),
        m_say(say),
        m_archiveFolder(Utf16ToCp932(archive).value_or(std::string()) + static_cast<char>(kPathSeparator)),
        m_jobs(context.jobs > 0 ? context.jobs : DefaultJobs()) {
    // A spectrum file still being written is waited for, as the inbox's PDFs
    // are: half of it would be copied.
    m_shared.spectrumIncomplete = [settle](std::string_view spectrumPath) {
      auto wide = Cp932ToUtf16(spectrumPath);
      return wide && StillBeingWritten(*wide, settle);
    };
  }

  InboxWatchHooks Hooks();
  ArchivedOutcome Process(const std::u16string& pdf, bool spectrumMayArrive);

 private:
  const ProcessSettings& m_settings;
  const ProcessContext& m_context;
  CliView& m_view;
  const CliText& m_say;
  const std::string m_archiveFolder;
  const int m_jobs;
  // The spectrum index follows the folder's changes for as long as the watch
  // runs; the journal keeps one record file.
  ReportBatch m_shared;
  std::optional<ReadAhead> m_ahead;
  std::vector<std::u16string> m_aheadPaths;
  std::optional<size_t> m_taking;
  std::optional<ReportReading> m_readBeforeMove;
};

InboxWatchHooks WatchProcessing::Hooks() {
  InboxWatchHooks hooks;
  // The reports that settle together are read ahead, up to jobs converters at
  // once, while one of them is placed; each is still placed in its turn.
  hooks.ready = [this](const std::vector<std::u16string>& inboxPaths) {
    m_ahead.reset();
    m_aheadPaths.clear();
    if (m_jobs <= 1 || inboxPaths.size() <= 1 || (m_settings.atsPairing && m_settings.atsFolder.empty())) return;
    std::vector<std::optional<std::string>> inputs;
    for (const std::u16string& path : inboxPaths) {
      auto narrow = Utf16ToCp932(path);
      inputs.push_back(narrow && !narrow->empty() ? narrow : std::nullopt);
    }
    m_aheadPaths = inboxPaths;
    m_ahead.emplace(m_settings, m_context, m_shared.texts, std::move(inputs),
                    std::vector<bool>(inboxPaths.size(), true), m_jobs);
  };
  hooks.taking = [this](const std::u16string& inboxPath) {
    m_taking.reset();
    auto it = std::find(m_aheadPaths.begin(), m_aheadPaths.end(), inboxPath);
    if (m_ahead && it != m_aheadPaths.end()) m_taking = static_cast<size_t>(it - m_aheadPaths.begin());
  };
  // Before a report leaves the inbox, the journal says where it went, so that
  // a kill before its plan does not strand it in the archive unread.
  hooks.beforeMove = [this](const std::u16string& inboxPath) {
    // A report read ahead is read to its end before it leaves the inbox: its
    // converter reads it through a second name of the same file, and Windows
    // refuses to move a file while a reader holds it without allowing that.
    m_readBeforeMove.reset();
    auto it = std::find(m_aheadPaths.begin(), m_aheadPaths.end(), inboxPath);
    if (m_ahead && it != m_aheadPaths.end())
      m_readBeforeMove = m_ahead->Take(static_cast<size_t>(it - m_aheadPaths.begin()), {});
    auto narrow = Utf16ToCp932(inboxPath);
    return narrow && NoteWatchMove(m_shared.journal, m_context.folders.workFolder.view(), *narrow, m_archiveFolder);
  };
  hooks.done = [this] {
    m_readBeforeMove.reset();
    m_shared.journal.Carry(std::string());
    m_shared.journal.Empty();
  };
  return hooks;
}

ArchivedOutcome WatchProcessing::Process(const std::u16string& pdf, bool spectrumMayArrive) {
  ArchivedOutcome outcome;
  auto narrow = Utf16ToCp932(pdf);
  if (!narrow) {
    outcome.failedStep = FailureText(FailureReason::kPathNotNarrow, m_context, CliFailureLanguage(m_say));
    return outcome;
  }
  // Each report of the watch is a run of its own, to be taken back alone.
  RunRecordWriter runRecord;
  if (runRecord.Begin(m_context.folders.workFolder.view(), RunFrontEnd::kWatch)) m_shared.runRecord = &runRecord;
  // A report counted before stays in the archive, listed with where it
  // counts; the summary is read afresh for each report, as other runs may
  // have added to it meanwhile.
  CountedReports counted(m_context.folders.workFolder.str(), CountedChoice::kSkip);
  m_shared.counted = &counted;
  // A reading done ahead is used when it read the report whole; one that
  // failed or was skipped is done again here, under the archive's name, so
  // that its log lines name the file where it lies. Its claim goes first.
  ReportReading reading;
  if (m_readBeforeMove) {
    reading = std::move(*m_readBeforeMove);
  } else if (m_ahead && m_taking) {
    reading = m_ahead->Take(*m_taking, {});
  }
  m_readBeforeMove.reset();
  m_taking.reset();
  const bool readAhead = reading.status == 0;
  if (!readAhead) reading = ReportReading();
  m_shared.spectrumMayArrive = spectrumMayArrive;
  ReportOutcome result = ProcessReport(m_settings, m_context, m_view, *narrow, false, &m_shared, false,
                                      readAhead ? &reading : nullptr);
  m_shared.runRecord = nullptr;
  m_shared.counted = nullptr;
  outcome.ok = result.status == 0;
  outcome.heldElsewhere = result.status == kReportSkipped;
  if (result.status == kReportWaiting && result.awaited.empty()) {
    outcome.spectrumArrived = [this, wanted = result.wanted] { return SpectrumPairs(wanted, &m_shared.spectra); };
  } else if (result.status == kReportWaiting) {
    outcome.waitFor = Cp932ToUtf16(result.awaited).value_or(u"?");
  }
  if (result.status == -1)
    outcome.failedStep = FailureText(result.failure, result.valueFault, m_context, CliFailureLanguage(m_say));
  if (result.status == kReportCounted) outcome.failedStep = CountedText(result.counted, CliFailureLanguage(m_say));
  auto newName = Cp932ToUtf16(result.newPdf.view());
  if (outcome.ok && newName) outcome.newPath = *newName;
  return outcome;
}

// The watch's lines on the console: a report done on stdout (none with
// --quiet), everything else on stderr.
InboxEventSink WatchReporter(const WatchOptions& options, Terminal& term) {
  return [&term, &options](const InboxEvent& e) {
    const CliText& say = term.say;
    if (options.events) options.events(e);
    std::string line = ClockText() + " ";
    const std::string archived = e.archivedName.empty() || e.archivedName == e.name
                                     ? ""
                                     : say(" (in ARCHIVE as {1})", "（ARCHIVEでは {1}）", {Utf8(e.archivedName)});
    switch (e.kind) {
      case InboxEventKind::kProcessed:
        if (options.quiet) return;
        term.out << line << say("processed {1}{2} -> {3}", "処理しました {1}{2} -> {3}", {Utf8(e.name), archived, e.detail})
                 << "\n"
                 << std::flush;
        return;
      case InboxEventKind::kFailed:
        line += say("failed {1}{2}: {3}", "失敗しました {1}{2}: {3}", {Utf8(e.name), archived, e.detail});
        break;
      case InboxEventKind::kLeftAlone:
        line += say("left alone {1}: {2}", "そのままにします {1}: {2}", {Utf8(e.name), e.detail});
        break;
      case InboxEventKind::kGone:
      case InboxEventKind::kStillWriting:
      case InboxEventKind::kNotReadable:
      case InboxEventKind::kHeldElsewhere:
      case InboxEventKind::kWaiting:
        line += Utf8(e.name) + ": " + e.detail;
        break;
      case InboxEventKind::kProblem:
        line += e.detail;
        break;
    }
    term.err << line << "\n" << std::flush;
  };
}

}  // namespace

int RunWatch(const WatchOptions& options, Terminal& term) {
  const CliText& say = term.say;
  if (options.uninstall) return RunStationSetup(options, term, {}, {});
  std::optional<std::u16string> inbox;
  std::optional<std::u16string> archive;
  std::optional<std::string> spectrumFolder;
  if (int refused = CheckWatchFolders(options, term, inbox, archive, spectrumFolder)) return refused;
  if (options.install) return RunStationSetup(options, term, *inbox, *archive);

  CliView view(term, true);
  std::optional<AppContext> started = StartApp(view, ProgramFilePath().value_or(std::u16string()),
                                               "nelvarin-cli watch " + Utf8(*inbox) + " --into " + Utf8(*archive),
                                               CliSecondInstanceWords(say));
  if (!started) return 2;
  ProcessContext& context = started->process;
  if (options.process.jobs) context.jobs = *options.process.jobs;
  ProcessSettings settings = SettingsFromParamRec(started->stored);
  ApplyOptions(options.process, spectrumFolder, settings);
  // Nobody watches the screen of a station at night: a viewer per report
  // would pile up windows, and the debug boxes would wait for a person.
  settings.showPdf = false;
  settings.debug = false;

  const InboxWatchSettings watchSettings = WatchSettingsOf(options, *inbox, *archive);
  WatchProcessing processing(settings, context, view, say, *archive, watchSettings.settle);
  if (!options.quiet)
    term.out << say("watching {1} into {2}; Ctrl-C stops after the report in hand",
                    "{1} を見張り、{2} で処理します。Ctrl-Cで処理中のレポートの後に止まります",
                    {Utf8(*inbox), Utf8(*archive)})
             << "\n"
             << std::flush;
  StopSignals signals;
  std::atomic<bool>& stop = options.stop != nullptr ? *options.stop : g_StopWatch;
  if (options.started) options.started(*inbox, *archive);
  InboxWatch watch(
      watchSettings,
      [&processing](const std::u16string& pdf, bool spectrumMayArrive) {
        return processing.Process(pdf, spectrumMayArrive);
      },
      WatchReporter(options, term));
  watch.SetHooks(processing.Hooks());
  // What a killed watch left in the archive unread goes first.
  for (const StrandedReport& stranded : started->strandedInArchive) {
    if (auto wide = Cp932ToUtf16(stranded.archived)) watch.TakeArchived(*wide);
    ForgetStranded(stranded);
  }
  watch.Run(stop);
  if (!options.quiet) term.out << say("stopped", "停止しました") << "\n" << std::flush;
  return 0;
}
