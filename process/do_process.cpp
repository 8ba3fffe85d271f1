// The processing driver: one report PDF from end to end.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "output/result_csv.h"
#include "app/folders.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "process/copy_file2.h"
#include "process/journal.h"
#include "process/launch.h"
#include "process/log_format.h"
#include "report/narrow_path.h"
#include "report/report_parser.h"
#include "report/text_utils.h"
#include "spectrum/ats_header.h"
#include "spectrum/ats_search.h"

namespace {

// The duration as the standard text-to-integer conversion reads it: leading
// blanks, a sign, digits; no digits give 0. Out-of-range values are clamped
// instead of being undefined.
int32_t DurationValue(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool HasTxtExtension(std::string_view path) {
  std::string_view ext = SplitNarrowPath(path).ext;
  return ext.size() == 4 && (ext[1] == 't' || ext[1] == 'T') && (ext[2] == 'x' || ext[2] == 'X') &&
         (ext[3] == 't' || ext[3] == 'T');
}

}  // namespace

int CNelvarinDlg::DoProcess(int interactive) {
  // Logs the failure, tells the person who started this one report, and ends
  // the run; earlier steps are safe to leave as they are.
  auto fail = [&](const char16_t* message) {
    if (interactive != 0) m_View.ShowMessage(MessageKind::kError, message);
    return -1;
  };

  WriteLogF(0, "DoProcess() In : %s", m_PDFFilePath.c_str());

  if (m_ATSPairing != 0 && g_ParamRec.atsFolderPath[0] == '\0') {
    WriteLogF(0, "## ERR : DoProcess() / g_ParamRec.atsFolderPath[0] == 0");
    return fail(u"atsフォルダが指定されていません。");
  }
  if (m_PDFFilePath.empty()) {
    WriteLogF(0, "## ERR : DoProcess() / m_PDFFilePath[0] == 0");
    return fail(u"pdfファイルが指定されていません。");
  }
  // The converter writes beside its input with the extension txt: a text file
  // given as input would be overwritten and then deleted.
  if (HasTxtExtension(m_PDFFilePath.view())) {
    WriteLogF(-1, "## ERR : DoProcess() / txt input refused : %s", m_PDFFilePath.c_str());
    return fail(u"テキストファイルは処理できません。pdfファイルを指定してください。");
  }
  // The spectrum folder is read from the settings as they are now; a folder
  // stored without its terminator cannot be used.
  FixedText<1024> atsFolder;
  atsFolder.AssignCut(std::string_view(g_ParamRec.atsFolderPath,
                                       strnlen(g_ParamRec.atsFolderPath, sizeof(g_ParamRec.atsFolderPath))));

  // One report, one processor: a run that does not share our instance lock
  // (another user, another lock folder) may be at this very input. The claim
  // holds until the report returns.
  FileLock claim;
  if (auto inputWide = SjisToWide(m_PDFFilePath.view())) {
    const FileLockResult claimed = claim.Lock(*inputWide, false);
    if (claimed == FileLockResult::kHeldElsewhere || (claimed == FileLockResult::kMissing && m_InputListed)) {
      WriteLogF(0, "DoProcess() / skipped, taken by another run or gone : %s", m_PDFFilePath.c_str());
      return kReportSkipped;
    }
  }
  // What this report does is noted as it happens, so that a killed run is
  // completed by the next start. Declared before everything that acts on
  // files, it goes last.
  ReportJournal journal;
  if (!journal.Begin(g_WorkFolderPath.view(), m_PDFFilePath.view())) {
    WriteLogF(-1, "## ERR : DoProcess() / journal not written, report goes on : %s", g_WorkFolderPath.c_str());
  }

  // A text file of the user's own under the converter's output name is never
  // read as this report's text, and never lost: it is set aside and comes
  // back when the report returns.
  FixedText<1024> textPath(m_PDFFilePath.view());
  const bool textNamed = ReplaceExtension(textPath, "txt") == 0;
  UserTextAside userText;
  if (textNamed && userText.SetAside(textPath.view(), journal) != 0) {
    WriteLogF(-1, "## ERR : DoProcess() / text file in the way cannot be set aside : %s", textPath.c_str());
    return fail(u"pdfファイルからの情報取得に失敗しました。");
  }

  journal.Note("converter");
  int launched = LaunchApp(m_PDFFilePath.c_str(), m_Debug, m_View, [this] { m_View.KeepResponsive(); });
  if (launched != 0) {
    WriteLogF(launched, "## ERR : DoProcess() / LaunchApp()");
    return fail(u"pdf変換プロセスの起動に失敗しました。");
  }

  MeasureInfo info;
  int keywordLines = 0;
  int parsed = textNamed ? GetPdfTxtMeasureInfo(textPath.c_str(), info, &keywordLines) : -1;
  // A text without a single line of the report's (empty, garbage, a PDF of
  // images only) is no analysis report: nothing is renamed or summarised.
  if (parsed == 0 && keywordLines == 0) parsed = -1;
  if (parsed != 0) {
    WriteLogF(parsed, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return fail(u"pdfファイルからの情報取得に失敗しました。");
  }

  FixedText<1024> temperature;
  FixedText<1024> spectrumPath;
  if (m_ATSPairing != 0) {
    bool paired = false;
    // The name comes from the report: only a plain file name in the spectrum
    // folder is looked at, never a path that leads elsewhere.
    if (!info.spectrumName.empty() && IsPlainFileName(info.spectrumName.view())) {
      FixedText<1024> candidate(atsFolder.view());
      if (candidate.Append(info.spectrumName.view())) {
        spectrumPath = candidate;
        SpectrumHeader header;
        if (ReadATSHeader(spectrumPath.c_str(), header) == 0) {
          temperature = header.temperature;
          paired = true;
        }
      }
    }
    if (!paired) {
      FixedText<1024> found;
      if (FindATSFile(atsFolder.c_str(), info.date, info.time, DurationValue(info.durationSec.c_str()), found,
                      temperature) == 0) {
        WriteLogF(-1, "## ERR : DoProcess() / FindATSFile() : %ld, %ld, %s, %s", static_cast<long>(info.date),
                  static_cast<long>(info.time), info.measureNo.c_str(), spectrumPath.c_str());
        return fail(u"マッチするatsファイルが見つかりません。");
      }
      spectrumPath = found;
    }
    if (!spectrumPath.empty()) {
      NarrowPathParts parts = SplitNarrowPath(spectrumPath.view());
      std::string fileName(parts.name);
      fileName += parts.ext;
      info.spectrumName.AssignCut(fileName);
    }
  } else {
    temperature.Assign("-");
  }

  NarrowPathParts input = SplitNarrowPath(m_PDFFilePath.view());
  FixedText<1024> destFolder(input.folder);

  FixedText<1024> newName;
  if (m_RenameMode == 0) {
    newName = info.measureNo;
  } else if (m_RenameMode == 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08ld_%06ld", static_cast<long>(info.date), static_cast<long>(info.time));
    newName.Assign(buf);
  } else {
    newName.Assign(input.name);
  }
  FoldFullWidth(newName.data());
  BlankToUnderscore(newName.data());
  SanitizeFileName(newName.data());
  // A separator behind a half-width katakana survives the edits above; the
  // report's text must never choose another folder for the copy.
  SeparatorsToUnderscore(newName.data());

  // Joined names that do not fit are refused, never cut into another name.
  FixedText<1024> destPdf(destFolder.view());
  if (!destPdf.Append(newName.view()) || !destPdf.Append(".pdf")) {
    WriteLogF(-1, "## ERR : DoProcess() / path too long : %s, %s", destFolder.c_str(), newName.c_str());
    return fail(u"新しいファイル名が長すぎるため処理できません。");
  }

  // Copies that a killed run left half-written under temporary names go
  // before this report's copies are made beside them.
  if (auto folderWide = SjisToWide(destFolder.view())) RemoveStaleTempSiblings(*folderWide);

  const std::string summaryPath = SummaryCSVPath(destFolder.c_str(), info.date);
  const std::string row = BuildResultRow(info, temperature.c_str());
  journal.Note("mode", std::to_string(m_RenameMode));
  journal.Note("dup", std::to_string(m_DuplicateMode));
  journal.Note("duration", info.durationSec.view());
  journal.Note("dest", destPdf.view());
  journal.Note("ats", spectrumPath.view());
  journal.Note("summary", summaryPath);
  journal.Note("row-text", row);
  journal.Note("csv", m_PerReportCSV != 0 ? "1" : "0");
  journal.Note("plan");

  if (m_RenameMode != 2) {
    FixedText<1024> wanted = destPdf;
    int copied = CopyFile2(m_PDFFilePath.c_str(), destPdf, m_DuplicateMode, info.durationSec.c_str(),
                           [&](const std::u16string& temp, const FixedText<1024>& candidate) {
                             journal.NoteTry("pdf-try", temp, candidate);
                           });
    if (copied != 0) {
      WriteLogF(copied, "## ERR : DoProcess() / CopyFile2()-A : %s, %s", m_PDFFilePath.c_str(), wanted.c_str());
      return fail(u"pdfファイルのコピーに失敗しました。");
    }
    journal.Note("pdf", destPdf.view());
    // Only now that the copy is complete on disk may the input go.
    DeleteIfExists(m_PDFFilePath.c_str());
  }
  DeleteIfExists(textPath.c_str());

  if (m_ATSPairing != 0) {
    FixedText<1024> destAts = destPdf;
    if (ReplaceExtension(destAts, "ats") != 0) {
      WriteLogF(-1, "## ERR : DoProcess() / path too long : %s, %s", destPdf.c_str(), "ats");
      return fail(u"新しいファイル名が長すぎるため処理できません。");
    }
    FixedText<1024> wanted = destAts;
    int copied = CopyFile2(spectrumPath.c_str(), destAts, m_DuplicateMode, info.durationSec.c_str(),
                           [&](const std::u16string& temp, const FixedText<1024>& candidate) {
                             journal.NoteTry("ats-try", temp, candidate);
                           });
    if (copied != 0) {
      WriteLogF(copied, "## ERR : DoProcess() / CopyFile2()-B : %s, %s", spectrumPath.c_str(), wanted.c_str());
      return fail(u"atsファイルのコピーに失敗しました。");
    }
    journal.Note("ats-done", destAts.view());
  }

  // A row that cannot be written whole leaves the summary as it was and fails
  // the report: the user must learn that the summary lacks it.
  if (summaryPath.empty() ||
      AppendResultRow(summaryPath.c_str(), row, nullptr,
                      [&](int64_t length) { journal.Note("row-at", std::to_string(length)); }) != 0) {
    WriteLogF(-1, "## ERR : DoProcess() / WriteSummaryCSV() : %s", summaryPath.c_str());
    return fail(u"サマリcsvファイルに書き込めませんでした。");
  }
  journal.Note("row");

  // "csv" takes the place of "pdf", so the name always fits.
  FixedText<1024> csvPath = destPdf;
  if (m_PerReportCSV != 0 && ReplaceExtension(csvPath, "csv") == 0) {
    if (IsSummaryPath(csvPath.view())) {
      // A report named like a month's summary must not replace the summary.
      WriteLogF(-1, "## ERR : DoProcess() / per-report CSV named like a summary, not written : %s", csvPath.c_str());
    } else {
      DeleteIfExists(csvPath.c_str());
      if (AppendResultRow(csvPath.c_str(), row) != 0) {
        WriteLogF(-1, "## ERR : DoProcess() / WriteResultCSV() : %s", csvPath.c_str());
        return fail(u"csvファイルに書き込めませんでした。");
      }
      journal.Note("csv-done");
    }
  }

  if (m_ShowPDF != 0 && m_RenameMode != 2) ShellOpen(destPdf.c_str());

  WriteLogF(0, "DoProcess() Out : %s", m_PDFFilePath.c_str());
  return 0;
}
