// The dialog's "集計レポートを表示...": a month of a folder, chosen among the
// months it has summaries of, written beside the summaries as the command
// line's report does, and handed to the desktop's browser.

#include <vector>

#include "app/folders.h"
#include "app/nelvarin_dlg.h"
#include "output/month_page.h"
#include "output/process_log.h"
#include "output/reference_levels.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "process/run_record.h"
#include "process/launch.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

namespace {

// The month is one number, year times 100 plus month: 202407 gives 202407 / 100 = 2024 and 202407
// % 100 = 7, so "2024年7月" with no leading zero. Text that fails to convert becomes "?", so the
// caller still gets one name per month.
std::u16string MonthName(int month) {
  return Utf8ToUtf16(std::to_string(month / 100) + "年" + std::to_string(month % 100) + "月").value_or(u"?");
}

}  // namespace

// Empty both when there is no report path yet and when its folder does not convert from code page
// 932; the folder question is then asked without a starting point.
std::u16string CNelvarinDlg::MonthPageStartFolder() const {
  if (m_PDFFilePath.empty()) return std::u16string();
  return SjisToWide(SplitNarrowPath(m_PDFFilePath.view()).folder).value_or(std::u16string());
}

int CNelvarinDlg::OnShowMonthPage() {
  std::optional<std::u16string> chosen = m_View.AskFolder(MonthPageStartFolder());
  if (!chosen || chosen->empty()) return 0;
  std::u16string wide = *chosen;
  // File names are appended straight to the folder below, so it must end in a separator. The test
  // is made on the UTF-16 text because in code page 932 the second byte of a character such as 表
  // is 0x5C, the same as a backslash.
  if (wide.back() != u'/' && wide.back() != u'\\') wide.push_back(static_cast<char16_t>(kPathSeparator));
  auto folder = WideToSjis(wide);
  if (!folder || folder->empty()) {
    m_View.ShowMessage(MessageKind::kError, u"フォルダ名が長すぎるか、使えない文字を含んでいます。");
    return -1;
  }

  std::vector<int> months;
  if (ListSummaryMonths(*folder, months) != 0) {
    m_View.ShowMessage(MessageKind::kError, u"フォルダを読めません。\n" + wide);
    return -1;
  }
  if (months.empty()) {
    m_View.ShowMessage(MessageKind::kError,
                       u"このフォルダにはサマリcsv（_YYYYMM_summary.csv）がありません。\n" + wide);
    return -1;
  }
  std::vector<std::u16string> names;
  // The answer comes back as an index into months, so names must keep the same order and length.
  // The empty list has returned above, which keeps size() - 1 from wrapping around.
  for (int month : months) names.push_back(MonthName(month));
  // The latest month is the one a station looks at most.
  std::optional<size_t> picked = m_View.AskMonth(names, months.size() - 1);
  // An index outside the list counts as a cancel, like no answer.
  if (!picked || *picked >= months.size()) return 0;
  const int month = months[*picked];

  MonthPageSettings settings;
  settings.folder = *folder;
  settings.month = month;
  // No separator is added here: the work folder has to end in one already.
  settings.logPath = m_Context.folders.workFolder.str() + kLogFileName;
  settings.previousLogPath = PreviousLogPath(ProcessLog::InFolder(m_Context.folders.workFolder.view()));
  // The station's reference levels live beside its settings (output/reference_levels.h).
  settings.levelsPath = m_Context.folders.workFolder.str() + kReferenceLevelsFileName;
  // The reports that failed, as the runs kept them.
  settings.failures = RecordedFailures(m_Context.folders.workFolder.view());
  MonthPage page;
  m_View.BeginWaitCursor();
  const int built = BuildMonthPage(settings, page);
  // Ended before the result is looked at, so no message box below appears under the wait cursor.
  m_View.EndWaitCursor();
  if (built != 0) {
    m_View.ShowMessage(MessageKind::kError, u"フォルダを読めません。\n" + wide);
    return -1;
  }
  // Checked before the path is made, so a month without rows writes no file.
  if (page.rowCount == 0) {
    m_View.ShowMessage(MessageKind::kError, MonthName(month) + u"のサマリに行がありません。集計レポートは作りません。\n" + wide);
    return -1;
  }

  // The same file in two forms: code page 932 for writing and opening, UTF-16 for the messages.
  const std::string path = *folder + MonthPageFileName(month);
  const std::u16string widePath = wide + Utf8ToUtf16(MonthPageFileName(month)).value_or(std::u16string());
  if (WriteMonthPage(path.c_str(), page.html) != 0) {
    m_View.ShowMessage(MessageKind::kError, u"集計レポートを書き込めません。\n" + widePath);
    return -1;
  }
  m_View.BeginWaitCursor();
  const int opened = ShellOpenAndTell(path.c_str(), [this] { m_View.KeepResponsive(); });
  m_View.EndWaitCursor();
  // The page is already written and stays, so this is information with its location rather than an
  // error, though the result is still -1.
  if (opened != 0) {
    m_View.ShowMessage(MessageKind::kInformation,
                       u"ブラウザを起動できませんでした。集計レポートはここにあります:\n" + widePath);
    return -1;
  }
  return 0;
}
