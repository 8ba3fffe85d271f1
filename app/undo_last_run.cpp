#include "app/undo_last_run.h"

#include "app/nelvarin_dlg.h"
#include "platform/codepage.h"

namespace {

// The folders named in the question at most; a watch's or a batch's run
// mostly has one.
constexpr size_t kFoldersShown = 5;
// The items left as they are that the outcome box itself names; the details
// name them all.
constexpr size_t kLeftShown = 10;

struct UndoCounts {
  int pdfs = 0;
  int spectra = 0;
  int csvs = 0;
  int rows = 0;
  int summaries = 0;  // summaries removed (only their heading was left)
};

UndoCounts Count(const std::vector<UndoItem>& items) {
  UndoCounts counts;
  for (const UndoItem& item : items) {
    switch (item.step) {
      case UndoStep::kPdfBack: ++counts.pdfs; break;
      case UndoStep::kSpectrumRemoved: ++counts.spectra; break;
      case UndoStep::kCsvRemoved: ++counts.csvs; break;
      case UndoStep::kRowsRemoved: counts.rows += item.rows; break;
      case UndoStep::kSummaryRemoved:
        counts.rows += item.rows;
        ++counts.summaries;
        break;
    }
  }
  return counts;
}

// One line per kind that has anything, in the question's future ("ます。")
// or the outcome's past ("ました。").
std::string CountLines(const UndoCounts& counts, bool done) {
  const std::string end = done ? "ました。\n" : "ます。\n";
  std::string text;
  auto line = [&](int n, const std::string& before, const std::string& after) {
    if (n > 0) text += "・" + before + std::to_string(n) + after + end;
  };
  line(counts.pdfs, "pdfファイル ", " 枚の名前を元に戻し");
  line(counts.spectra, "atsファイルのコピー ", " 個を削除し");
  line(counts.csvs, "測定結果csvファイル ", " 個を削除し");
  line(counts.rows, "サマリcsvから ", " 行を削除し");
  line(counts.summaries, done ? "見出しだけになったサマリcsv " : "見出しだけになるサマリcsv ", " 個を削除し");
  return text;
}

std::string Utf8OfCp932(const std::string& cp932) {
  auto wide = Cp932ToUtf16(cp932);
  auto utf8 = wide ? Utf16ToUtf8(*wide) : std::nullopt;
  return utf8.value_or(cp932);
}

std::u16string Wide(const std::string& utf8) { return Utf8ToUtf16(utf8).value_or(u"?"); }

std::string ItemLines(const std::vector<UndoItem>& items, size_t most) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < most; ++i) text += UndoItemText(items[i], true) + "\n";
  return text;
}

}  // namespace

std::u16string UndoQuestionText(const RunRecord& run, const UndoOutcome& preview) {
  std::string text = "直前の処理を元に戻します。\n（" + RunStartText(run) + "、" +
                     RunFrontEndText(run.frontEnd, true) + "、pdfファイル " + std::to_string(run.reports.size()) +
                     " 枚）\n\n";
  text += CountLines(Count(preview.done), false);
  if (!preview.left.empty()) {
    text += "・処理の後に変更されたものなど " + std::to_string(preview.left.size()) + " 件は、そのままにします。\n";
  }
  const std::vector<std::string> folders = RunFolders(run);
  text += "\nフォルダ:\n";
  for (size_t i = 0; i < folders.size() && i < kFoldersShown; ++i) text += Utf8OfCp932(folders[i]) + "\n";
  if (folders.size() > kFoldersShown) text += "ほか " + std::to_string(folders.size() - kFoldersShown) + " 個\n";
  text += "\n本当に元に戻すのけ？";
  return Wide(text);
}

std::u16string UndoOutcomeText(const UndoOutcome& outcome) {
  std::string text = outcome.left.empty() ? "直前の処理を元に戻しました。\n\n" : "元に戻せなかったものがあります。\n\n";
  text += CountLines(Count(outcome.done), true);
  if (!outcome.left.empty()) {
    text += "\nそのままにしたもの（" + std::to_string(outcome.left.size()) + " 件）:\n";
    text += ItemLines(outcome.left, kLeftShown);
    if (outcome.left.size() > kLeftShown) {
      text += "ほか " + std::to_string(outcome.left.size() - kLeftShown) + " 件は詳細を見てください。\n";
    }
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return Wide(text);
}

std::u16string UndoOutcomeDetails(const UndoOutcome& outcome) {
  std::string text;
  if (!outcome.left.empty()) text += "そのままにしたもの:\n" + ItemLines(outcome.left, outcome.left.size());
  if (!outcome.done.empty()) {
    if (!text.empty()) text += "\n";
    text += "元に戻したもの:\n" + ItemLines(outcome.done, outcome.done.size());
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return Wide(text);
}

bool CNelvarinDlg::CanUndoLastRun() const {
  RunRecord run;
  return LastRunToUndo(m_Context.folders.workFolder.view(), run);
}

int CNelvarinDlg::OnUndoLastRun() {
  RunRecord run;
  if (!LastRunToUndo(m_Context.folders.workFolder.view(), run)) {
    m_View.ShowMessage(MessageKind::kInformation, kNothingToUndo);
    return -1;
  }
  // The preview reads every file the run left (its fingerprint): a batch of
  // hundreds of reports takes a moment.
  m_View.BeginWaitCursor();
  const UndoOutcome preview = UndoRun(run, m_Context.log, true);
  m_View.EndWaitCursor();
  if (!preview.setAside.empty()) {
    // A record that names files outside its folders, or of an older form:
    // nothing of it is done, and it is set aside.
    const UndoOutcome outcome = UndoRun(run, m_Context.log, false);
    m_View.ShowMessage(MessageKind::kError,
                       u"処理の記録が、その処理のフォルダの外のファイルを指しているか古い形式のため、何も元に戻さずに記録を別名で残しました。\n" +
                           Wide(Utf8OfCp932(outcome.setAside)));
    return -1;
  }
  if (m_View.ShowMessage(MessageKind::kQuestion, UndoQuestionText(run, preview)) != MessageAnswer::kOk) return 0;

  // No Cancel: an undo stopped half-way would be finished at the next start
  // all the same, and its rows are out of the summaries before the first
  // file moves.
  m_View.BeginWaitCursor();
  const UndoOutcome outcome = UndoRun(run, m_Context.log, false);
  m_View.EndWaitCursor();
  if (outcome.notBegun) {
    m_View.ShowMessage(MessageKind::kError, u"処理の記録に書き込めないため、何も元に戻しませんでした。\n" +
                                                Wide(Utf8OfCp932(run.path)));
    return -1;
  }
  m_View.ShowMessageWithDetails(outcome.left.empty() ? MessageKind::kInformation : MessageKind::kError,
                                UndoOutcomeText(outcome), UndoOutcomeDetails(outcome));
  return outcome.left.empty() ? 0 : -1;
}
