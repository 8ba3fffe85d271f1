#include "app/nelvarin_dlg.h"

#include "process/undo.h"
#include <cstdint>
#include <cstring>

#include "app/drop_paths.h"
#include "app/param_rec.h"
#include "output/process_log.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

namespace {

// Member to record: the low 8 bits, so -1 goes back as 0xFF.
int8_t ToFlagByte(int member) { return static_cast<int8_t>(static_cast<uint8_t>(member & 0xFF)); }

std::u16string FolderLabelText(const ParamRec& rec) {
  // A stored folder without a terminator within its field shows no text.
  size_t len = strnlen(rec.atsFolderPath, sizeof(rec.atsFolderPath));
  if (len == sizeof(rec.atsFolderPath)) return std::u16string();
  return SjisToWide(std::string_view(rec.atsFolderPath, len)).value_or(std::u16string());
}

// A relative path is meant from the folder the program was started in; the
// converter runs in the work folder and would look for another file.
std::string FromCurrentFolder(const std::string& path) {
  if (!IsRelativePath(path)) return path;
  auto current = CurrentFolderPath();
  auto folder = current ? Utf16ToCp932(*current) : std::nullopt;
  if (!folder || folder->empty()) return path;
  if (folder->back() != kPathSeparator) folder->push_back(kPathSeparator);
  std::string full = *folder + path;
  return full.size() <= FixedText<1024>::kMaxLength ? full : path;
}

}  // namespace

namespace {

// Each setting in its three forms: the dialog's member, the record's byte and
// the control's value.
struct SettingBinding {
  int CNelvarinDlg::*member;
  int8_t ParamRec::*field;
  int ControlValues::*control;
};

constexpr SettingBinding kSettings[] = {
    {&CNelvarinDlg::m_ShowPDF, &ParamRec::showPdf, &ControlValues::showPdf},
    {&CNelvarinDlg::m_Debug, &ParamRec::debugMode, &ControlValues::debug},
    {&CNelvarinDlg::m_ATSPairing, &ParamRec::atsPairing, &ControlValues::atsPairing},
    {&CNelvarinDlg::m_RenameMode, &ParamRec::renameMode, &ControlValues::renameMode},
    {&CNelvarinDlg::m_DuplicateMode, &ParamRec::duplicateMode, &ControlValues::duplicateMode},
    {&CNelvarinDlg::m_PerReportCSV, &ParamRec::perReportCsv, &ControlValues::perReportCsv},
};

}  // namespace

CNelvarinDlg::CNelvarinDlg(DialogView& view, AppContext app)
    : m_ParamRec(app.stored), m_Context(std::move(app.process)), m_View(view) {
  m_PDFFilePath.Clear();
  // Record to member: sign-extended, so a stored 0xFF becomes -1.
  for (const SettingBinding& setting : kSettings) this->*setting.member = m_ParamRec.*setting.field;
}

void CNelvarinDlg::SetCommandLinePath(const char* commandLine) {
  auto path = UnquoteArg(commandLine);
  m_PDFFilePath.Clear();
  if (path) m_PDFFilePath.Assign(FromCurrentFolder(*path));
  if (m_Debug != 0) {
    m_View.ShowMessage(MessageKind::kPlain, SjisToWide(m_PDFFilePath.view()).value_or(std::u16string()));
  }
}

bool CNelvarinDlg::SetCommandLine(std::u16string_view commandLine) {
  if (commandLine.empty()) return true;
  auto narrow = WideToSjis(commandLine);
  if (!narrow || narrow->empty()) {
    m_View.ShowMessage(MessageKind::kError,
                       u"コマンドラインのパスが長すぎるか、使えない文字を含んでいるため処理できません。");
    return false;
  }
  SetCommandLinePath(narrow->c_str());
  return true;
}

bool CNelvarinDlg::SetCommandLineArguments(std::u16string_view whole, const std::vector<std::u16string>& args) {
  m_CommandLineBatch.clear();
  if (args.size() <= 1) return SetCommandLine(whole);
  // An unquoted path with blanks, split by the platform, is still one file.
  if (auto narrow = WideToSjis(whole); narrow && !narrow->empty()) {
    if (auto path = UnquoteArg(narrow->c_str())) {
      if (auto wide = SjisToWide(FromCurrentFolder(*path)); wide && PathExists(*wide))
        return SetCommandLine(whole);
    }
  }
  for (const std::u16string& arg : args) {
    if (arg.empty()) continue;
    auto narrow = WideToSjis(arg);
    auto full = narrow && !narrow->empty() ? SjisToWide(FromCurrentFolder(*narrow)) : std::nullopt;
    // A path code page 932 cannot hold goes to the batch as it is, which
    // counts it among the failures by its own rule.
    m_CommandLineBatch.push_back(full ? *full : arg);
  }
  return true;
}

void CNelvarinDlg::UpdateData(bool saveAndValidate) {
  if (saveAndValidate) {
    const ControlValues v = m_View.ReadControls();
    for (const SettingBinding& setting : kSettings) this->*setting.member = v.*setting.control;
  } else {
    ControlValues v;
    for (const SettingBinding& setting : kSettings) v.*setting.control = this->*setting.member;
    m_View.WriteControls(v);
  }
}

ProcessSettings CNelvarinDlg::CurrentSettings() const {
  ProcessSettings settings = SettingsFromParamRec(m_ParamRec);
  settings.showPdf = m_ShowPDF != 0;
  settings.debug = m_Debug != 0;
  settings.atsPairing = m_ATSPairing != 0;
  settings.renameMode = RenameModeFromByte(ToFlagByte(m_RenameMode));
  settings.duplicateMode = DuplicateModeFromByte(m_DuplicateMode);
  settings.perReportCsv = m_PerReportCSV != 0;
  return settings;
}

ProcessContext CNelvarinDlg::CurrentContext() const {
  ProcessContext context = m_Context;
  context.converterTimeLimit = m_ConverterTimeLimit;
  context.frontEnd = RunFrontEnd::kDialog;
  return context;
}

int CNelvarinDlg::DoProcess(int interactive) {
  ProcessContext context = CurrentContext();
  context.frontEnd = RunFrontEnd::kOneShot;
  // The one report is a run of its own, kept so that it can be taken back.
  RunRecordWriter runRecord;
  ReportBatch batch;
  if (runRecord.Begin(context.folders.workFolder.view(), context.frontEnd)) batch.runRecord = &runRecord;
  // A report counted before is asked about, as a drop asks.
  CountedReports counted(context.folders.workFolder.str(), CountedChoice::kAsk,
                         [this](const auto& found) { return AskAboutCounted(m_View, found); });
  batch.counted = &counted;
  const ReportOutcome result =
      ProcessReport(CurrentSettings(), context, m_View, m_PDFFilePath.view(), interactive != 0, &batch);
  m_LastNewPdf.Clear();
  if (result.status == 0) m_LastNewPdf = result.newPdf;
  return result.status;
}

void CNelvarinDlg::OnDropFiles(const std::vector<std::u16string>& paths) {
  m_LastFoundCount = 0;
  m_LastDoneCount = 0;
  m_LastSkippedCount = 0;
  m_LastCountedCount = 0;
  m_LastDropCancelled = false;
  UpdateData(true);
  ProcessSettings settings = CurrentSettings();
  // A person is there to say whether a report counted before is counted again.
  settings.counted = CountedChoice::kAsk;
  BatchResult batch = ProcessBatch(settings, CurrentContext(), m_View, ExpandDroppedFolders(paths));
  if (!batch.confirmed) {
    m_LastDropCancelled = true;
    return;
  }
  if (batch.found == 0 && batch.skipped == 0 && batch.counted.empty()) m_View.ShowMessage(MessageKind::kInformation, kNoPdfInDrop);
  // The switch-off lasts until the controls are read again.
  if (batch.showPdfSwitchedOff) m_ShowPDF = 0;
  if (!batch.lastPath.empty()) m_PDFFilePath = batch.lastPath;
  m_LastFoundCount = batch.found;
  m_LastDoneCount = batch.done;
  m_LastSkippedCount = batch.skipped;
  m_LastCountedCount = static_cast<int>(batch.counted.size());
}

bool CNelvarinDlg::OnInitDialog() {
  UpdateData(false);
  m_View.SetFolderLabel(FolderLabelText(m_ParamRec));
  if (!m_CommandLineBatch.empty()) {
    RunCommandLineBatch();
  } else if (!m_PDFFilePath.empty()) {
    RunOneShot();
  }
  return true;
}

void CNelvarinDlg::RunOneShot() {
  m_View.BeginOneShot(SjisToWide(m_PDFFilePath.view()).value_or(std::u16string()));
  const int status = DoProcess(1);
  m_View.EndOneShot();
  m_ExitStatus = status == 0 || status == kReportSkipped || status == kReportCounted ? 0 : 1;
  // The window vanishes at once: a short box says what became of the report,
  // unless the renamed PDF opens and shows it. A failure has had its box.
  if (status == 0 && !m_LastNewPdf.empty() && !CurrentSettings().showPdf) {
    const std::u16string newPdf = SjisToWide(m_LastNewPdf.view()).value_or(std::u16string());
    const PathParts parts = SplitPath(newPdf);
    m_View.ShowOneShotOutcome(u"処理しました。\n新しいファイル: " + parts.name + parts.ext + u"\nフォルダ: " +
                              parts.drive + parts.dir);
  }
  m_View.EndDialog();
}

void CNelvarinDlg::RunCommandLineBatch() {
  // The same as a drop of those files: the question, the progress and the
  // outcome box; then the program ends.
  OnDropFiles(m_CommandLineBatch);
  const bool all = !m_LastDropCancelled && (m_LastFoundCount > 0 || m_LastCountedCount > 0) && m_LastDoneCount == m_LastFoundCount &&
                   m_LastFoundCount == static_cast<int>(m_CommandLineBatch.size()) - m_LastSkippedCount - m_LastCountedCount;
  m_ExitStatus = all ? 0 : 1;
  m_View.EndDialog();
}

// Every setting click: the controls into the members, the clicked one into
// its byte of the record, and the whole record saved.
void CNelvarinDlg::StoreSetting(int8_t ParamRec::*field, int CNelvarinDlg::*member) {
  UpdateData(true);
  m_ParamRec.*field = ToFlagByte(this->*member);
  SaveParamRec(m_ParamRec, m_Context.folders.workFolder.view(), m_View);
}

void CNelvarinDlg::OnClicked(ControlId id) {
  switch (id) {
    case ControlId::kSelect: OnBnClickedSelect(); break;
    case ControlId::kDebugButton: OnBnClickedDebugButton(); break;
    case ControlId::kShowPdf: OnBnClickedShowPdf(); break;
    case ControlId::kDebug: OnBnClickedDebug(); break;
    case ControlId::kAtsPairing: OnBnClickedAtsPairing(); break;
    case ControlId::kRenameNumber:
    case ControlId::kRenameDateTime:
    case ControlId::kRenameKeep: OnBnClickedRenameMode(); break;
    case ControlId::kAbout: OnBnClickedAbout(); break;
    case ControlId::kDuplicateBranch:
    case ControlId::kDuplicateDuration: OnBnClickedDuplicateMode(); break;
    case ControlId::kPerReportCsv: OnBnClickedPerReportCsv(); break;
    case ControlId::kNone:
    case ControlId::kAtsFolder: break;
  }
}

void CNelvarinDlg::OnBnClickedShowPdf() { StoreSetting(&ParamRec::showPdf, &CNelvarinDlg::m_ShowPDF); }
void CNelvarinDlg::OnBnClickedDebug() { StoreSetting(&ParamRec::debugMode, &CNelvarinDlg::m_Debug); }
void CNelvarinDlg::OnBnClickedAtsPairing() { StoreSetting(&ParamRec::atsPairing, &CNelvarinDlg::m_ATSPairing); }
void CNelvarinDlg::OnBnClickedRenameMode() { StoreSetting(&ParamRec::renameMode, &CNelvarinDlg::m_RenameMode); }
void CNelvarinDlg::OnBnClickedDuplicateMode() {
  StoreSetting(&ParamRec::duplicateMode, &CNelvarinDlg::m_DuplicateMode);
}
void CNelvarinDlg::OnBnClickedPerReportCsv() {
  StoreSetting(&ParamRec::perReportCsv, &CNelvarinDlg::m_PerReportCSV);
}

void CNelvarinDlg::OnBnClickedSelect() {
  SelectATSFile();
  m_View.SetFolderLabel(FolderLabelText(m_ParamRec));
  SaveParamRec(m_ParamRec, m_Context.folders.workFolder.view(), m_View);
}

void CNelvarinDlg::SelectATSFile() {
  // The user mostly picks again in the folder chosen last, or next to it.
  auto chosen = m_View.AskOpenFile(u"atsファイル(*.ats)|*.ats|全てのファイル(*.*)|*.*||", FolderLabelText(m_ParamRec));
  if (!chosen) return;
  PathParts parts = SplitPath(*chosen);
  auto drive = WideToSjis(parts.drive);
  auto dir = WideToSjis(parts.dir);
  // A folder that code page 932 cannot hold, or that is too long for it, would
  // be stored cut or empty: keep the old folder and say why.
  if (!drive || !dir || (dir->empty() && !parts.dir.empty())) {
    m_View.ShowMessage(MessageKind::kError,
                       u"選択したフォルダのパスが長すぎるか、使えない文字を含んでいるため設定できません。");
    return;
  }
  FixedText<sizeof(m_ParamRec.atsFolderPath)> folder;
  if (!folder.Assign(*drive) || !folder.Append(*dir)) return;
  std::memset(m_ParamRec.atsFolderPath, 0, sizeof(m_ParamRec.atsFolderPath));
  std::memcpy(m_ParamRec.atsFolderPath, folder.c_str(), folder.size());
  std::string line = "SelectATSFile() : " + folder.str();
  WriteLog(m_Context.log, line.c_str(), 0);
}

void CNelvarinDlg::OnBnClickedDebugButton() {
  m_View.ShowMessage(MessageKind::kError, m_Debug != 0 ? u"ぎゃっ！" : u"こらっ！");
}

void CNelvarinDlg::OnBnClickedAbout() { m_View.ShowAboutBox(); }
