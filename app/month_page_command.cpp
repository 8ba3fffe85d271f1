// The dialog's "集計レポートを表示...": a folder's month page, written to a
// new temporary file and handed to the desktop's browser.

#include <cstdio>
#include <filesystem>

#include "app/folders.h"
#include "app/nelvarin_dlg.h"
#include "output/month_page.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "process/failure_text.h"
#include "process/launch.h"
#include "report/narrow_path.h"
#include "report/text_utils.h"

namespace {

// A file of its own in the temporary folder: created new, never one that is
// already there. Its path (code page 932), or nothing.
std::optional<std::string> WriteNewTemporaryPage(const MonthPage& page) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) return std::nullopt;
  auto folder = Utf16ToCp932(temp.u16string());
  if (!folder) return std::nullopt;
  if (folder->empty() || folder->back() != kPathSeparator) folder->push_back(kPathSeparator);
  const LocalTime t = GetLocalTime();
  for (int n = 0; n < 100; ++n) {
    char name[96];
    std::snprintf(name, sizeof name, "nelvarin_%06d_%04d%02d%02d_%02d%02d%02d_%d.html", page.month, t.year, t.month,
                  t.day, t.hour, t.minute, t.second, n);
    const std::string path = *folder + name;
    const int written = WriteMonthPage(path.c_str(), page.html, true);
    if (written == 0) return path;
    if (written != kMonthPageExists) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::u16string CNelvarinDlg::MonthPageStartFolder() const {
  if (m_PDFFilePath.empty()) return std::u16string();
  return SjisToWide(SplitNarrowPath(m_PDFFilePath.view()).folder).value_or(std::u16string());
}

int CNelvarinDlg::OnShowMonthPage() {
  std::optional<std::u16string> chosen = m_View.AskFolder(MonthPageStartFolder());
  if (!chosen || chosen->empty()) return 0;
  std::u16string wide = *chosen;
  if (wide.back() != u'/' && wide.back() != u'\\') wide.push_back(static_cast<char16_t>(kPathSeparator));
  auto folder = WideToSjis(wide);
  if (!folder || folder->empty()) {
    m_View.ShowMessage(MessageKind::kError, u"フォルダ名が長すぎるか、使えない文字を含んでいます。");
    return -1;
  }

  MonthPageSettings settings;
  settings.folder = *folder;
  settings.logPath = CurrentFolders().workFolder.str() + "log.txt";
  settings.previousLogPath = PreviousLogPath(ProcessLog::InFolder(CurrentFolders().workFolder.view()));
  settings.failureWords = [](std::string_view line) { return FailureTextOfLogLine(line); };
  MonthPage page;
  if (BuildMonthPage(settings, page) != 0) {
    m_View.ShowMessage(MessageKind::kError, u"フォルダを読めません。\n" + wide);
    return -1;
  }
  std::optional<std::string> path = WriteNewTemporaryPage(page);
  if (!path) {
    m_View.ShowMessage(MessageKind::kError, u"集計レポートを一時ファイルに書き込めません。");
    return -1;
  }
  ShellOpen(path->c_str());
  return 0;
}
