#include "cli/report_command.h"

#include <cstdio>
#include <filesystem>
#include <ostream>

#include "app/startup.h"
#include "output/month_page.h"
#include "output/process_log.h"
#include "output/reference_levels.h"
#include "platform/codepage.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "process/run_record.h"

namespace fs = std::filesystem;

namespace {

// A path typed on the command line (UTF-8) as the system's narrow text.
std::optional<std::string> Narrow(const std::string& utf8) {
  auto wide = Utf8ToUtf16(utf8);
  if (!wide) return std::nullopt;
  auto narrow = Utf16ToCp932(*wide);
  if (!narrow || narrow->size() >= 1024) return std::nullopt;
  return narrow;
}

// A folder typed on the command line (UTF-8) as the absolute, normalised
// folder (UTF-8) ending with the system's separator; parent: the folder of
// the file typed. Empty when it cannot be told.
std::string FolderText(const std::string& typed, bool parent = false) {
  auto wide = Utf8ToUtf16(typed);
  if (!wide) return std::string();
  std::error_code ec;
  fs::path path = fs::absolute(fs::path(*wide), ec).lexically_normal();
  if (parent) path = path.parent_path();
  std::u16string text = path.u16string();
  if (text.empty()) return std::string();
  const char16_t sep = static_cast<char16_t>(kPathSeparator);
  if (text.back() != sep && text.back() != u'/') text += sep;
  return Utf16ToUtf8(text).value_or(std::string());
}

}  // namespace

bool IsMonthText(const std::string& text) {
  if (text.size() != 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int month = std::stoi(text.substr(4));
  return month >= 1 && month <= 12;
}

int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err, const CliText& say) {
  std::error_code ec;
  if (!fs::is_directory(fs::path(Utf8ToUtf16(options.folder).value_or(std::u16string())), ec)) {
    err << "nelvarin-cli: " << say("\"{1}\" is not a folder", "\"{1}\" はフォルダではありません", {options.folder}) << "\n";
    return 2;
  }
  // The form the processing logs its reports in: absolute, normalised, with
  // the system's separator. The path goes through UTF-16: a narrow path of
  // the standard library is the ANSI code page's on Windows, not UTF-8.
  std::string full = FolderText(options.folder);
  auto folder = Narrow(full);
  if (!folder) {
    err << "nelvarin-cli: "
        << say("{1}: the path is too long or has characters code page 932 lacks",
               "{1}: パスが長すぎるか、コードページ932にない文字を含んでいます", {full})
        << "\n";
    return 2;
  }

  MonthPageSettings settings;
  settings.folder = *folder;
  settings.month = options.month;
  // The log of the last run, in this program's work folder; it is only read,
  // never emptied.
  const AppContext started = StartReadOnlyApp(ProgramFilePath().value_or(std::u16string()));
  if (started.foldersReady) {
    const ProgramFolders& folders = started.process.folders;
    settings.logPath = folders.workFolder.str() + kLogFileName;
    settings.previousLogPath = folders.workFolder.str() + "log.1.txt";
    settings.levelsPath = folders.workFolder.str() + kReferenceLevelsFileName;
    // The reports that failed, as the runs kept them.
    settings.failures = RecordedFailures(folders.workFolder.view());
  }
  // The page's links lead from where it is written.
  if (options.output) {
    std::string pageFolder = FolderText(*options.output, true);
    settings.pageFolder = Narrow(pageFolder).value_or(std::string());
  }

  MonthPage page;
  if (BuildMonthPage(settings, page) != 0) {
    err << "nelvarin-cli: " << say("cannot list the folder {1}", "フォルダ {1} を読めません", {full}) << "\n";
    return 2;
  }
  // A page of nothing would pass for a month without findings.
  if (page.month == 0) {
    err << "nelvarin-cli: "
        << say("{1} has no summary CSV (_YYYYMM_summary.csv); no page written",
               "{1} にサマリcsv（_YYYYMM_summary.csv）がありません。ページは作りません", {full})
        << "\n";
    return 1;
  }
  if (page.rowCount == 0) {
    const std::string month = std::to_string(page.month);
    err << "nelvarin-cli: "
        << say("{1} has no rows for {2}; no page written", "{1} には {2} の行がありません。ページは作りません",
               {full, month})
        << "\n";
    return 1;
  }

  std::string target;
  if (options.output) {
    target = *options.output;
  } else {
    target = full + MonthPageFileName(page.month);
  }
  auto narrowTarget = Narrow(target);
  if (!narrowTarget || WriteMonthPage(narrowTarget->c_str(), page.html) != 0) {
    err << "nelvarin-cli: " << say("cannot write {1}", "{1} を書き込めません", {target}) << "\n";
    return 1;
  }
  const std::string rows = std::to_string(page.rowCount), attention = std::to_string(page.attentionCount);
  out << (page.rowCount == 1 ? say("{1}: 1 row, {2} to check", "{1}: 1 行、確認が必要なもの {2} 件", {target, attention})
                             : say("{1}: {2} rows, {3} to check", "{1}: {2} 行、確認が必要なもの {3} 件",
                                   {target, rows, attention}))
      << "\n";
  return 0;
}
