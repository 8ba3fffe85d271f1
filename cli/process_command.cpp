#include "cli/process_command.h"

#include "process/undo.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/param_rec.h"
#include "app/startup.h"
#include "cli/cli_parsing.h"
#include "cli/cli_view.h"
#include "cli/file_name.h"
#include "process/failure_text.h"
#include "platform/codepage.h"
#include "platform/folder.h"
#include "platform/stop_request.h"
#include "process/processing.h"
#include "text/text_utils.h"

namespace fs = std::filesystem;

namespace {

// A path as the drop would hand it over: absolute, UTF-16.
bool AddDropPath(const fs::path& path, std::vector<std::u16string>& out, std::ostream& err, const CliText& say) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) {
    err << "nelvarin-cli: "
        << say("cannot make {1} absolute: {2}", "{1} を絶対パスにできません: {2}", {path.string(), ec.message()})
        << "\n";
    return false;
  }
  bool lossy = false;
  out.push_back(FileNameToUtf16(full.lexically_normal().string(), lossy));
  if (lossy) {
    err << "nelvarin-cli: "
        << say("path is not valid UTF-8 and cannot be processed: {1}",
               "パスが正しいUTF-8ではないため処理できません: {1}", {full.string()})
        << "\n";
  }
  return true;
}

std::string Utf8Text(std::u16string_view text) { return Utf16ToUtf8(text).value_or(std::string("?")); }

}  // namespace

const char* NoPdfText(const CliText& say) {
  return say("no PDF file among the given paths (a folder stands for the PDFs directly in it)",
             "指定されたパスにpdfファイルがありません（フォルダはその中のpdfファイルだけを処理します）");
}

// Files directly in a folder, in name order; a file stands for itself.
bool CollectPaths(const std::vector<std::string>& args, std::vector<std::u16string>& out, std::ostream& err,
                  const CliText& say) {
  for (const std::string& arg : args) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(arg, ec)) {
        std::error_code typeEc;
        if (!entry.is_directory(typeEc)) names.push_back(entry.path().filename().string());
      }
      if (ec) {
        err << "nelvarin-cli: " << say("cannot list {1}: {2}", "{1} の中を読めません: {2}", {arg, ec.message()})
            << "\n";
        return false;
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (!AddDropPath(fs::path(arg) / name, out, err, say)) return false;
      }
    } else if (!fs::exists(fs::symlink_status(arg, ec))) {
      // A mistyped path in a scheduled job must not pass for a run that
      // found nothing to do.
      err << "nelvarin-cli: " << say("{1}: no such file or folder", "{1}: そのようなファイルやフォルダはありません", {arg})
          << "\n";
      return false;
    } else if (!AddDropPath(arg, out, err, say)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> SpectrumFolderText(const std::string& dir, std::ostream& err, const CliText& say) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "nelvarin-cli: --ats-folder: " << say("\"{1}\" is not a folder", "\"{1}\" はフォルダではありません", {dir})
        << "\n";
    return std::nullopt;
  }
  std::string full = fs::absolute(dir, ec).lexically_normal().string();
  if (full.empty() || full.back() != '/') full += '/';
  auto wide = Utf8ToUtf16(full);
  auto narrow = wide ? WideToSjis(*wide) : std::nullopt;
  if (!narrow || narrow->empty() || narrow->size() > FixedText<sizeof(ParamRec::atsFolderPath)>::kMaxLength) {
    err << "nelvarin-cli: --ats-folder: "
        << say("\"{1}\" is too long or has characters that code page 932 lacks",
               "\"{1}\" は長すぎるか、コードページ932にない文字を含んでいます", {dir})
        << "\n";
    return std::nullopt;
  }
  return narrow;
}

CLI::Option* AddJobsOption(CLI::App& command, std::optional<int>& jobs, const CliText& say) {
  return command
      .add_option("--jobs", jobs,
                  say("Converters at work at once, ahead of the report being placed (default: one a core, at "
                      "most 8; 1: each report in its turn)",
                      "同時に動かす変換プログラムの数（既定: コア数、最大8。1: 1件ずつ順に変換）"))
      ->transform(OneOf(say, {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}, {"7", "7"},
                              {"8", "8"}}))
      ->option_text("N");
}

void AddProcessOptions(CLI::App& command, ProcessOptions& options, const CliText& say) {
  const std::string naming = say("Naming", "ファイル名");
  command.add_option("--rename", options.renameMode,
                     say("New name: measurement number, date and time, or keep it",
                         "新しい名前: 測定No.、測定年月日_時分秒、または変更しない"))
      ->transform(OneOf(say, {{"number", "0"}, {"datetime", "1"}, {"keep", "2"}}))
      ->group(naming);
  command.add_option("--duplicate", options.duplicateMode,
                     say("On a taken name add a branch number or the duration",
                         "名前が重複したら枝番または測定時間を付ける"))
      ->transform(OneOf(say, {{"branch", "0"}, {"duration", "1"}}))
      ->group(naming);
  const std::string pairing = say("Spectrum pairing", "atsファイルとのペアリング");
  CLI::Option* atsFolder =
      command.add_option("--ats-folder", options.atsFolder,
                         say("Pair with the spectrum files of this folder", "このフォルダのatsファイルとペアリングする"))
          ->check(ExistingFolder(say))
          ->option_text(say("DIR", "フォルダ"))
          ->group(pairing);
  command.add_flag("--no-pairing", options.noPairing, say("Do not pair spectrum files", "ペアリングしない"))
      ->excludes(atsFolder)
      ->group(pairing);
  const std::string output = say("Output", "出力");
  command.add_flag_callback("--per-report-csv", [&options] { options.perReportCsv = 1; },
                            say("Also write a CSV per report", "ファイル毎に測定結果csvファイルを書く"))
      ->group(output);
  command.add_flag_callback("--no-per-report-csv", [&options] { options.perReportCsv = 0; },
                            say("No CSV per report", "ファイル毎のcsvファイルを書かない"))
      ->group(output);
}

bool SpectrumFolderOption(const ProcessOptions& options, std::optional<std::string>& folder, std::ostream& err,
                          const CliText& say) {
  if (!options.atsFolder) return true;
  folder = SpectrumFolderText(*options.atsFolder, err, say);
  return folder.has_value();
}

void ApplyOptions(const ProcessOptions& options, const std::optional<std::string>& spectrumFolder,
                  ProcessSettings& settings) {
  if (options.renameMode) settings.renameMode = *options.renameMode;
  if (options.duplicateMode) settings.duplicateMode = *options.duplicateMode;
  if (options.perReportCsv) settings.perReportCsv = *options.perReportCsv != 0;
  if (options.showPdf) settings.showPdf = *options.showPdf != 0;
  if (options.debug) settings.debug = true;
  if (options.noPairing) settings.atsPairing = false;
  if (spectrumFolder) {
    settings.atsFolder.Assign(*spectrumFolder);
    settings.atsPairing = true;
  }
}

int RunProcess(const ProcessOptions& options, Terminal& term) {
  // Every argument is checked before start-up, which empties the log: a
  // mistyped option must not wipe the record of the last run.
  std::optional<std::string> spectrumFolder;
  if (!SpectrumFolderOption(options, spectrumFolder, term.err, term.say)) return 2;
  std::vector<std::u16string> paths;
  if (!CollectPaths(options.paths, paths, term.err, term.say)) return 2;

  // Nothing to do is said before start-up, so that the log of the last run
  // that did something stays.
  if (std::none_of(paths.begin(), paths.end(), TakenAsPdf)) {
    term.err << "nelvarin-cli: " << NoPdfText(term.say) << "\n";
    return 1;
  }

  CliView view(term, options.yes, !options.quiet, options.quiet);
  std::optional<AppContext> started =
      StartApp(view, ProgramFilePath().value_or(std::u16string()), "nelvarin-cli process",
               CliSecondInstanceWords(term.say));
  if (!started) return 2;

  // The stored settings as the dialog would start with them, changed by the
  // options for this run only; the stored record itself is never touched.
  ProcessContext& context = started->process;
  view.SetContext(&context);
  const ParamRec& stored = started->stored;
  for (const std::string& input : context.completedAtStart) {
    auto wide = SjisToWide(input);
    auto utf8 = wide ? Utf16ToUtf8(*wide) : std::nullopt;
    term.out << "nelvarin-cli: completed a report that an interrupted run left: " << utf8.value_or(input) << "\n";
  }
  ProcessSettings settings = SettingsFromParamRec(stored);
  ApplyOptions(options, spectrumFolder, settings);
  settings.counted = options.again ? CountedChoice::kAgain : CountedChoice::kSkip;
  if (options.jobs) context.jobs = *options.jobs;

  // Ctrl-C and SIGTERM stop the batch: the report being placed is finished,
  // converters at work are ended (the one of the report in its turn after a
  // moment's grace), and the run ends with status 2.
  WatchStopRequests();
  BatchResult batch = ProcessBatch(settings, context, view, paths);
  UnwatchStopRequests();
  if (!batch.confirmed) {
    term.err << "nelvarin-cli: " << term.say("cancelled; nothing was processed", "取り消しました。何も処理していません")
             << "\n";
    return 2;
  }
  // One line per failed report, with the step that failed, after the outcome.
  if (!batch.failures.empty()) {
    term.err << "nelvarin-cli: "
             << term.say("{1} failed:", "{1} 枚を処理できませんでした:", {std::to_string(batch.failures.size())})
             << "\n";
    for (const FailedReport& failed : batch.failures)
      term.err << "  " << Utf8Text(failed.path) << ": "
               << CliFailureText(failed.reason, failed.valueFault, context, term.say) << "\n";
  }
  // A report counted before is no failure (its row stands), but a script
  // and a person must learn which was left, where it counts, and the way to
  // have it again.
  for (const auto& [path, at] : batch.counted)
    term.err << "nelvarin-cli: "
             << term.say("skipped {1}: {2}; --again processes it again", "{1} を飛ばしました: {2}（--again でもう一度処理します）",
                         {Utf8Text(path), CountedText(at, CliFailureLanguage(term.say))})
             << "\n";
  if (batch.cancelled) {
    term.err << "nelvarin-cli: "
             << term.say("stopped; {1} of {2} not started:", "中止しました。{2} 枚中 {1} 枚は処理していません:",
                         {std::to_string(batch.notStarted.size()), std::to_string(batch.found)})
             << "\n";
    for (const std::u16string& path : batch.notStarted) {
      term.err << "  " << Utf8Text(path);
      if (path == batch.stoppedInConversion)
        term.err << ": " << term.say("not done, the stop ended its conversion", "変換中に中止したため、処理していません");
      term.err << "\n";
    }
    return 2;
  }
  if (batch.found == 0 && batch.skipped == 0 && batch.counted.empty()) {
    term.err << "nelvarin-cli: " << NoPdfText(term.say) << "\n";
    return 1;
  }
  // The batch takes the first 512 PDFs; the rest were never touched, and a
  // script must not take the run for complete.
  const long pdfCount = std::count_if(paths.begin(), paths.end(), TakenAsPdf);
  if (pdfCount > MAX_DROP_FILES) {
    term.err << "nelvarin-cli: " << (pdfCount - MAX_DROP_FILES) << " PDF files beyond the first " << MAX_DROP_FILES
             << " were left unprocessed\n";
    return 1;
  }
  return batch.done == batch.found ? 0 : 1;
}
