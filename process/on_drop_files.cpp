// A drop of files on the main dialog: one batch of reports.

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/nelvarin_dlg.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "process/log_format.h"
#include "report/text_utils.h"

namespace {

// The shell hands over at most this many characters of a dropped path.
constexpr size_t kFetchBufferUnits = 2600;

bool EndsInPdf(std::u16string_view path) {
  if (path.size() < 3) return false;
  auto is = [](char16_t c, char16_t lower) { return c == lower || c == lower - (u'a' - u'A'); };
  size_t n = path.size();
  return is(path[n - 3], u'p') && is(path[n - 2], u'd') && is(path[n - 1], u'f');
}

// A path for the log even when code page 932 cannot hold it: every character
// that does not convert becomes '?'.
std::string LoggablePath(std::u16string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size() && out.size() < 1000; ++i) {
    size_t len = (path[i] >= 0xD800 && path[i] <= 0xDBFF && i + 1 < path.size()) ? 2 : 1;
    auto narrow = Utf16ToCp932(path.substr(i, len));
    out += narrow ? *narrow : std::string("?");
    i += len - 1;
  }
  return out;
}

}  // namespace

void CNelvarinDlg::OnDropFiles(const std::vector<std::u16string>& dropped) {
  m_LastFoundCount = 0;
  m_LastDoneCount = 0;
  m_LastSkippedCount = 0;
  m_LastDropCancelled = false;
  UpdateData(true);
  WriteLogF(0, "OnDropFiles() In.");
  m_View.BringToForeground();

  if (m_View.ShowMessage(MessageKind::kQuestion, u"本当に実行するのけ？") != MessageAnswer::kOk) {
    m_LastDropCancelled = true;
    WriteLogF(0, "OnDropFiles() Out.");
    return;
  }
  m_View.BeginWaitCursor();

  std::vector<std::u16string> paths;
  for (const std::u16string& item : dropped) {
    std::u16string_view fetched = std::u16string_view(item).substr(0, kFetchBufferUnits - 1);
    // The test looks at the path's last three letters, as its narrow copy has
    // them; a path that has no narrow copy is still taken, so that its
    // failure is counted and logged instead of being passed over in silence.
    if (!EndsInPdf(fetched)) continue;
    paths.emplace_back(fetched);
    if (paths.size() == static_cast<size_t>(MAX_DROP_FILES)) {
      std::string narrow = "一度に" + std::to_string(MAX_DROP_FILES) + "枚までしか処理できません。";
      m_View.ShowMessage(MessageKind::kInformation, Utf8ToUtf16(narrow).value_or(u""));
      break;
    }
  }
  int found = static_cast<int>(paths.size());
  // Which reports were there as the batch began, or were completed at this
  // start from the journal: one that is gone when its turn comes was done by
  // another run (or by that completion), and is not this batch's failure.
  std::vector<bool> listed;
  for (const std::u16string& path : paths) {
    auto narrow = WideToSjis(path);
    const bool completed = narrow && std::find(m_RecoveredReports.begin(), m_RecoveredReports.end(), *narrow) !=
                                         m_RecoveredReports.end();
    listed.push_back(completed || PathExists(path));
  }

  if (found >= 5 && m_ShowPDF != 0) {
    if (m_View.ShowMessage(
            MessageKind::kQuestion,
            u"5枚以上のpdfファイルが指定されましたが、『ファイル名変更後に pdf ファイルを表示する。』 がONになっています。"
            u"\n大量のpdfファイルを開くとPCの動作が不安定になる可能性があります。\n\n一時的に 『ファイル名変更後に pdf "
            u"ファイルを表示する。』 をOFFにしますか？\n（OFFにすることを強く推奨します！）") == MessageAnswer::kOk) {
      m_ShowPDF = 0;
    }
  }

  int done = 0;
  int skipped = 0;
  for (int i = 0; i < found; ++i) {
    m_View.ShowProgress(i, found, paths[i]);
    auto narrow = WideToSjis(paths[i]);
    if (!narrow || narrow->empty()) {
      WriteLogF(-1, "## ERR : OnDropFiles() / WideToSjis() : %s", LoggablePath(paths[i]).c_str());
      continue;
    }
    m_PDFFilePath.Assign(*narrow);
    m_InputListed = listed[i];
    const int result = DoProcess(0);
    m_InputListed = false;
    if (result == 0) ++done;
    if (result == kReportSkipped) ++skipped;
  }
  // Reports that another run processes, or has processed, are not this
  // batch's: neither done nor failed.
  const int taken = found;
  found -= skipped;
  if (taken > 0) m_View.ShowProgress(taken, taken, u"");

  if (found >= 1) {
    std::string text;
    MessageKind kind;
    if (done == found) {
      text = std::to_string(done) + " 枚のpdfファイルを処理しました。";
      kind = MessageKind::kInformation;
    } else {
      text = "正常に処理できなたっかpdfファイルがあります。\n\n" + std::to_string(found) + " 枚のpdfファイル中、" +
             std::to_string(done) + " 枚を処理しました。\n\n処理エラーが " + std::to_string(found - done) +
             " 枚ありました。";
      kind = MessageKind::kError;
    }
    m_View.ShowMessage(kind, Utf8ToUtf16(text).value_or(u""));
  }
  m_LastFoundCount = found;
  m_LastDoneCount = done;
  m_LastSkippedCount = skipped;
  WriteLogF(0, "  FindFile : %ld, ProcFile : %ld", static_cast<long>(found), static_cast<long>(done));
  m_View.EndWaitCursor();
  WriteLogF(0, "OnDropFiles() Out.");
}
