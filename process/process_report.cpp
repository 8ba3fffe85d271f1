// The processing driver: one report PDF from end to end.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "output/result_csv.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/codepage.h"
#include "process/conversion_folder.h"
#include "process/failure_text.h"
#include "process/unique_copy.h"
#include "process/journal.h"
#include "process/inbox_watch.h"
#include "process/launch.h"
#include "process/log_format.h"
#include "process/ownership.h"
#include "process/plan_executor.h"
#include "process/report_plan.h"
#include "process/processing.h"
#include "text/narrow_path.h"
#include "report/report_parser.h"
#include "report/value_check.h"
#include "text/text_utils.h"
#include "spectrum/ats_header.h"
#include "spectrum/ats_index.h"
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

bool IsThere(const char* path) {
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Whether a copy that found no free name met names taken all the way to the
// last variation (rather than a copy that failed): wanted itself and its last
// branch-numbered form, with the duration before it in the duration mode.
bool AllNamesTaken(const FixedText<1024>& wanted, DuplicateMode mode, const char* durationSec) {
  if (!IsThere(wanted.c_str())) return false;
  NarrowPathParts parts = SplitNarrowPath(wanted.view());
  std::string last(parts.folder);
  last += parts.name;
  // Appended piece by piece: "_" + std::string(...) trips GCC 12's -Wrestrict
  // in the Windows cross build.
  if (mode == DuplicateMode::kDuration) {
    last += "_";
    last += durationSec;
  }
  last += "_99";
  last += parts.ext;
  return IsThere(last.c_str());
}

}  // namespace

namespace {

// A message box that nobody sees: the converter's debug boxes of a report
// read without a person to show them to.
class NoBoxes : public MessageBoxes {
 public:
  MessageAnswer ShowMessage(MessageKind, std::u16string_view) override { return MessageAnswer::kOk; }
};

// The last line the converter wrote on its error output, as log text (code
// page 932; characters it lacks as '?'), or empty.
std::string ConverterReason(const std::string& errorFile) {
  std::FILE* file = errorFile.empty() ? nullptr : OpenFile(errorFile.c_str(), "rb");
  if (file == nullptr) return std::string();
  char buffer[4096];
  const size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string_view text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  const size_t lineStart = text.find_last_of("\r\n");
  if (lineStart != std::string_view::npos) text.remove_prefix(lineStart + 1);
  text = text.substr(0, 300);
  // The converter's messages are UTF-8 (POSIX, where they are caught); the
  // log is code page 932.
  auto wide = Utf8ToUtf16(text);
  std::string out;
  if (wide) {
    for (char16_t c : *wide) {
      auto narrow = WideToSjis(std::u16string_view(&c, 1));
      out += narrow && !narrow->empty() ? *narrow : std::string("?");
    }
  } else {
    for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return out;
}

}  // namespace

ReportReading ReadReport(const ProcessSettings& settings, const ProcessContext& context, std::string_view pdfPathText,
                         bool listedAtBatchStart, ConversionFolder& texts, MessageBoxes* debugBoxes,
                         const std::function<void()>& whileWaiting, const std::function<bool()>& stop) {
  ReportReading reading;
  auto fail = [&reading](FailureReason reason, const char16_t* message) {
    reading.status = -1;
    reading.failure = reason;
    reading.message = message;
    return std::move(reading);
  };
  FixedText<1024> pdfPath;
  pdfPath.AssignCut(pdfPathText);
  PendingLog& log = reading.log;

  // The converter's text has the extension txt: a text file given as input
  // is no report.
  if (HasTxtExtension(pdfPath.view())) {
    log.Add(-1, "## ERR : DoProcess() / txt input refused : %s", pdfPath.c_str());
    return fail(FailureReason::kTextInput, u"テキストファイルは処理できません。pdfファイルを指定してください。");
  }

  // A report that this start completed from the journal is done: in rename
  // mode kKeep its input is still there, and must not give a second row.
  const auto& completed = context.completedAtStart;
  if (std::find(completed.begin(), completed.end(), pdfPath.str()) != completed.end()) {
    log.Add(0, "DoProcess() / completed at this start, not processed again : %s", pdfPath.c_str());
    reading.status = kReportSkipped;
    return reading;
  }

  // One report, one processor: a run that does not share our instance lock
  // (another user, another lock folder) may be at this very input. The claim
  // holds until the report returns.
  auto inputWide = SjisToWide(pdfPath.view());
  if (inputWide) {
    reading.claim = std::make_unique<FileLock>();
    const FileLockResult claimed = reading.claim->Lock(*inputWide, false);
    if (claimed == FileLockResult::kHeldElsewhere || (claimed == FileLockResult::kMissing && listedAtBatchStart)) {
      log.Add(0, "DoProcess() / skipped, taken by another run or gone : %s", pdfPath.c_str());
      reading.status = kReportSkipped;
      return reading;
    }
  }

  // The text as the converter names it beside the PDF: the name the log
  // gives it, wherever the converter works.
  FixedText<1024> textPath(pdfPath.view());
  const bool textNamed = ReplaceExtension(textPath, "txt") == 0;
  if (!texts.Open(context.folders.workFolder.view())) {
    log.Add(-1, "## ERR : DoProcess() / LaunchApp() : no folder for the converter's work in %s",
            context.folders.workFolder.c_str());
    return fail(FailureReason::kConverterMissing, u"pdf変換プロセスの起動に失敗しました。");
  }
  // The converter reads a second name of the PDF in the run's own folder and
  // writes its text there: nothing of the user's is touched, and no other
  // run's text is ever taken for this one's.
  const std::string standIn = texts.NewInputPath();
  const std::string base = standIn.substr(0, standIn.size() - 3);
  const std::string converterText = base + "txt";
  const std::string errorFile = base + "err";
  struct RemoveWhenDone {
    std::vector<std::string> paths;
    ~RemoveWhenDone() {
      for (const std::string& p : paths) DeleteIfExists(p.c_str());
    }
  } scratch{{standIn, converterText, errorFile}};
  auto standInWide = SjisToWide(standIn);
  if (!inputWide || !standInWide || (LinkFile(*inputWide, *standInWide) != 0 && CopyNewFile(*inputWide, *standInWide) != 0)) {
    // An input that cannot be read gives no text, as the converter would.
    log.Add(-1, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return fail(FailureReason::kNoText, u"pdfファイルからの情報取得に失敗しました。");
  }

  NoBoxes noBoxes;
  ConverterEnd end;
  end.errorFile = errorFile;
  end.stop = stop;
  const int launched = LaunchApp(standIn.c_str(), settings.debug && debugBoxes != nullptr ? 1 : 0,
                                 debugBoxes != nullptr ? *debugBoxes : noBoxes, context, whileWaiting, &end);
  if (launched != 0) {
    log.Add(launched, "## ERR : DoProcess() / LaunchApp()");
    return fail(FailureReason::kConverterMissing, u"pdf変換プロセスの起動に失敗しました。");
  }
  // A converter that was ended, or that ended with an error, may have left a
  // text of part of the report: never read. One the stop ended says nothing
  // about the PDF: the report is only not done.
  if (end.stopped) {
    log.Add(0, "DoProcess() / LaunchApp() : ended by the stop, not done : %s", pdfPath.c_str());
    reading.status = kReportStopped;
    return reading;
  }
  if (end.overran) {
    log.Add(-1, "## ERR : DoProcess() / LaunchApp() : ended at the time limit : %s", pdfPath.c_str());
    return fail(FailureReason::kConverterTimedOut, u"pdfファイルからの情報取得に失敗しました。");
  }
  if (end.exitCode != 0) {
    std::string reason = ConverterReason(errorFile);
    // The converter names the file it was given: the report's own name is
    // the one a reader knows.
    for (size_t at = reason.find(standIn); at != std::string::npos; at = reason.find(standIn, at + pdfPath.view().size()))
      reason.replace(at, standIn.size(), pdfPath.view());
    if (reason.empty()) reason = "exit status " + std::to_string(end.exitCode);
    log.Add(end.exitCode, "## ERR : DoProcess() / LaunchApp() : %s : %s", reason.c_str(), pdfPath.c_str());
    return fail(end.exitCode == kConverterNotReproduced ? FailureReason::kTextNotReproduced
                                                        : FailureReason::kConverterFailed,
                u"pdfファイルからの情報取得に失敗しました。");
  }

  int keywordLines = 0;
  const int parsed = textNamed ? GetPdfTxtMeasureInfo(converterText.c_str(), reading.info, &keywordLines) : -1;
  if (parsed != 0) {
    log.Add(parsed, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return fail(FailureReason::kNoText, u"pdfファイルからの情報取得に失敗しました。");
  }
  // A text without a single line of the report's (empty, garbage, a PDF of
  // images only) is no analysis report: nothing is renamed or summarised.
  if (keywordLines == 0) {
    log.Add(-1, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    std::string text;
    const bool blank = ReadWholeFile(converterText, text) &&
                       text.find_first_not_of(" \t\r\n\f") == std::string::npos;
    return fail(blank ? FailureReason::kNoText : FailureReason::kNoMeasurementValues,
                u"pdfファイルからの情報取得に失敗しました。");
  }
  // A value goes into a row only when it was read right: a converter that
  // split or dropped a character, a value the report format does not have,
  // a text cut short are refused before anything of the user's is touched.
  std::string text;
  if (!ReadWholeFile(converterText, text)) {
    log.Add(-1, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return fail(FailureReason::kNoText, u"pdfファイルからの情報取得に失敗しました。");
  }
  reading.valueFault = CheckReportValues(text, reading.info);
  if (!reading.valueFault.ok()) {
    const auto reason = Utf16ToCp932(Utf8ToUtf16(ValueFaultText(reading.valueFault)).value_or(u"?"));
    log.Add(-1, "## ERR : DoProcess() / CheckReportValues() : %s : %s", reason.value_or("?").c_str(),
            pdfPath.c_str());
    return fail(FailureReason::kValueUnreadable, u"pdfファイルの値を正しく読み取れません。");
  }
  reading.status = 0;
  return reading;
}

ReportResult ProcessReport(const ProcessSettings& settings, const ProcessContext& context, ProcessView& view,
                           std::string_view pdfPathText, bool interactive, ReportBatch* batch,
                           bool listedAtBatchStart, ReportReading* readAhead) {
  ReportResult result;
  const ProcessLog& log = context.log;
  // Logs the failure, tells the person who started this one report, and ends
  // the run; earlier steps are safe to leave as they are.
  auto fail = [&](FailureReason reason, const char16_t* message) {
    if (interactive) view.ShowMessage(MessageKind::kError, message);
    result.status = -1;
    result.failure = reason;
    return result;
  };
  FixedText<1024> pdfPath;
  pdfPath.AssignCut(pdfPathText);

  WriteLogF(log, 0, "DoProcess() In : %s", pdfPath.c_str());

  const FixedText<1024>& atsFolder = settings.atsFolder;
  if (settings.atsPairing && atsFolder.empty()) {
    WriteLogF(log, 0, "## ERR : DoProcess() / g_ParamRec.atsFolderPath[0] == 0");
    return fail(FailureReason::kNoSpectrumFolder, u"atsフォルダが指定されていません。");
  }
  if (pdfPath.empty()) {
    WriteLogF(log, 0, "## ERR : DoProcess() / m_PDFFilePath[0] == 0");
    return fail(FailureReason::kNoPdf, u"pdfファイルが指定されていません。");
  }
  // Its renamed copy, spectrum copy and summary would land in the inbox, and
  // the watch would take the copy for a new report: a second row.
  if (LiesInWatchedInbox(pdfPath.view())) {
    WriteLogF(log, -1, "## ERR : DoProcess() / in a watched inbox : %s", pdfPath.c_str());
    return fail(FailureReason::kInWatchedInbox,
                u"このpdfファイルは見張り（nelvarin-cli watch）が取り込むフォルダにあります。"
                u"見張りに処理させてください（手で処理するには、フォルダの外へ移してください）。");
  }
  ConversionFolder ownTexts;
  ReportReading readHere;
  if (readAhead == nullptr) {
    std::function<bool()> stop;
    if (batch != nullptr && batch->stop != nullptr) stop = [batch] { return batch->stop->GraceOver(); };
    readHere = ReadReport(settings, context, pdfPath.view(), listedAtBatchStart,
                          batch != nullptr ? batch->texts : ownTexts, &view, [&view] { view.KeepResponsive(); }, stop);
  }
  ReportReading& reading = readAhead != nullptr ? *readAhead : readHere;
  reading.log.WriteTo(log);
  if (reading.status == kReportStopped) {
    result.status = kReportStopped;
    return result;
  }
  if (reading.status == kReportSkipped) {
    result.status = kReportSkipped;
    return result;
  }
  if (reading.status != 0) {
    result.valueFault = reading.valueFault;
    if (reading.failure != FailureReason::kValueUnreadable) return fail(reading.failure, reading.message);
    // The person is told which value, and what the report shows there.
    const std::u16string message = std::u16string(reading.message) + u"\n" +
                                   Utf8ToUtf16(ValueFaultText(reading.valueFault)).value_or(u"") + u"。";
    return fail(reading.failure, message.c_str());
  }
  MeasureInfo& info = reading.info;

  // A run that died while it held this report may have left its plan half
  // done: that plan is completed, and the report is not placed a second time.
  if (batch != nullptr && batch->journal.Held()) {
    const RecoveryOutcome late = RecoverAbandonedRecords(log, batch->journal);
    if (std::find(late.recovered.begin(), late.recovered.end(), pdfPath.str()) != late.recovered.end()) {
      WriteLogF(log, 0, "DoProcess() / completed from an interrupted run's journal, not processed again : %s",
                pdfPath.c_str());
      result.status = kReportSkipped;
      return result;
    }
  }

  // One measurement, one row: a report counted before is left as it is,
  // unless the run was asked to process it again.
  if (batch != nullptr && batch->counted != nullptr) {
    const std::string summary = SummaryCSVPath(std::string(SplitNarrowPath(pdfPath.view()).folder).c_str(), info.date);
    auto at = summary.empty() ? std::nullopt
                              : batch->counted->Find(pdfPath.view(), summary, BuildResultRow(info, "-"));
    if (at) {
      if (!batch->counted->ProcessAgain(pdfPath.view(), *at)) {
        WriteLogF(log, 0, "DoProcess() / already counted, not processed again : %s, %s, %ld", pdfPath.c_str(),
                  at->summary.empty() ? at->samePdf.c_str() : at->summary.c_str(), static_cast<long>(at->line));
        result.status = kReportCounted;
        result.counted = *at;
        return result;
      }
      WriteLogF(log, 0, "DoProcess() / already counted, processed again as asked : %s", pdfPath.c_str());
    }
  }

  // What this report does is noted as it happens, so that a killed run is
  // completed by the next start. Declared before everything that acts on
  // files, it goes last.
  ReportJournal journal;
  if (!journal.Begin(context.folders.workFolder.view(), pdfPath.view(), batch != nullptr ? &batch->journal : nullptr)) {
    // Without a record a kill would leave the report half done for good.
    WriteLogF(log, -1, "## ERR : DoProcess() / journal not written : %s", context.folders.workFolder.c_str());
    return fail(FailureReason::kJournalNotWritten, u"処理の記録を書けないため、処理しませんでした。");
  }

  FixedText<1024> temperature;
  FixedText<1024> spectrumPath;
  if (settings.atsPairing) {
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
      const int32_t duration = DurationValue(info.durationSec.c_str());
      const int matched = batch != nullptr
                              ? batch->spectra.Find(atsFolder.c_str(), info.date, info.time, duration, found, temperature)
                              : FindATSFile(atsFolder.c_str(), info.date, info.time, duration, found, temperature);
      if (matched == 0) {
        WriteLogF(log, -1, "## ERR : DoProcess() / FindATSFile() : %ld, %ld, %s, %s", static_cast<long>(info.date),
                  static_cast<long>(info.time), info.measureNo.c_str(), spectrumPath.c_str());
        return fail(FailureReason::kNoSpectrumFile, u"マッチするatsファイルが見つかりません。");
      }
      spectrumPath = found;
    }
    if (!spectrumPath.empty() && batch != nullptr && batch->spectrumIncomplete &&
        batch->spectrumIncomplete(spectrumPath.view())) {
      WriteLogF(log, 0, "DoProcess() / spectrum file still being written, the report waits : %s", spectrumPath.c_str());
      result.status = kReportWaiting;
      result.awaited = spectrumPath.str();
      return result;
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

  NarrowPathParts input = SplitNarrowPath(pdfPath.view());
  FixedText<1024> destFolder(input.folder);

  FixedText<1024> newName;
  if (settings.renameMode == RenameMode::kNumber) {
    newName = info.measureNo;
  } else if (settings.renameMode == RenameMode::kDateTime) {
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
    WriteLogF(log, -1, "## ERR : DoProcess() / path too long : %s, %s", destFolder.c_str(), newName.c_str());
    return fail(FailureReason::kNameTooLong, u"新しいファイル名が長すぎるため処理できません。");
  }

  const DuplicateMode duplicateMode = settings.duplicateMode;

  // Copies that a killed run left half-written under temporary names go
  // before this report's copies are made beside them, once a batch.
  if (auto folderWide = SjisToWide(destFolder.view())) {
    if (batch == nullptr || batch->swept.insert(*folderWide).second) RemoveStaleTempSiblings(*folderWide);
  }

  const std::string summaryPath = SummaryCSVPath(destFolder.c_str(), info.date);
  if (summaryPath.empty()) {
    WriteLogF(log, -1, "## ERR : DoProcess() / WriteSummaryCSV() : %s", summaryPath.c_str());
    return fail(FailureReason::kSummaryNotWritten, u"サマリcsvファイルに書き込めませんでした。");
  }
  const std::string row = BuildResultRow(info, temperature.c_str());
  const bool keep = settings.renameMode == RenameMode::kKeep;

  // Everything this report changes, written down before the first change;
  // the executor carries it out, and after a kill the next start carries out
  // the rest of it the same way.
  ReportPlan plan;
  plan.input = pdfPath.str();
  // The plan names its folders as the system resolves them: a recovery acts
  // only on files that lie directly in them.
  if (!ProveFile(plan.input, plan.inputProof) || !ResolvedFolder(destFolder.view(), plan.reportFolder) ||
      !ResolvedFolder(context.folders.workFolder.view(), plan.workFolder) ||
      (settings.atsPairing && !ResolvedFolder(SplitNarrowPath(spectrumPath.view()).folder, plan.spectrumFolder))) {
    WriteLogF(log, -1, "## ERR : DoProcess() / input not readable : %s", pdfPath.c_str());
    return fail(FailureReason::kCopyFailed, u"pdfファイルのコピーに失敗しました。");
  }
  // Steps whose names follow the PDF's: from the move's result, or in rename
  // mode kKeep from the normalised name.
  auto derived = [&](PlanStep step, const char* ext) -> std::optional<PlanStep> {
    if (!keep) {
      step.targetOf = 0;
      step.ext = ext;
      return step;
    }
    FixedText<1024> name = destPdf;
    if (ReplaceExtension(name, ext) != 0) return std::nullopt;
    step.target = name.str();
    return step;
  };
  bool linkInput = false;
  if (!keep) {
    // The PDF moves to its new name in one step, so that no moment shows it
    // under two names or none; a symbolic link is copied from (and only the
    // link removed), so that the report never becomes a link to elsewhere.
    FileId named, reached;
    const auto inputWide = SjisToWide(pdfPath.view());
    const bool link = inputWide && FileIdOf(*inputWide, named) && FileIdOf(*inputWide, reached, true) &&
                      !(named == reached);
    plan.steps.push_back({.kind = link ? StepKind::kCopy : StepKind::kMove, .source = plan.input,
                          .target = destPdf.str(), .duplicateMode = duplicateMode,
                          .duration = info.durationSec.str()});
    linkInput = link;
  }
  int spectrumStep = -1, summaryStep = -1, csvStep = -1;
  if (settings.atsPairing) {
    auto step = derived({.kind = StepKind::kCopy, .source = spectrumPath.str(), .duplicateMode = duplicateMode,
                         .duration = info.durationSec.str()},
                        "ats");
    if (!step) {
      WriteLogF(log, -1, "## ERR : DoProcess() / path too long : %s, %s", destPdf.c_str(), "ats");
      return fail(FailureReason::kNameTooLong, u"新しいファイル名が長すぎるため処理できません。");
    }
    spectrumStep = static_cast<int>(plan.steps.size());
    plan.steps.push_back(*step);
  }
  summaryStep = static_cast<int>(plan.steps.size());
  plan.steps.push_back({.kind = StepKind::kAppendRow, .target = summaryPath, .bytes = row});
  if (settings.perReportCsv) {
    auto step = derived({.kind = StepKind::kWriteWhole, .duplicateMode = duplicateMode,
                         .duration = info.durationSec.str(), .bytes = WholeResultCsv(row)},
                        "csv");
    if (step && !(keep && IsSummaryPath(step->target))) {
      csvStep = static_cast<int>(plan.steps.size());
      plan.steps.push_back(*step);
    } else if (step) {
      // A report named like a month's summary must not replace the summary.
      WriteLogF(log, -1, "## ERR : DoProcess() / per-report CSV named like a summary, not written : %s",
                step->target.c_str());
    }
  }
  // The link goes last, once everything that can fail has been done.
  if (linkInput) plan.steps.push_back({.kind = StepKind::kRemove, .source = plan.input});
  // Every outside file the plan depends on is checked before its first step,
  // so that a report refused for it leaves the folder as it was.
  std::string whyNotOurs;
  if (!SummaryMayTakeARow(summaryPath.c_str(), whyNotOurs)) {
    WriteLogF(log, -1, "## ERR : DoProcess() / summary not in this program's form, left as it was : %s, %s",
              summaryPath.c_str(), whyNotOurs.c_str());
    return fail(FailureReason::kSummaryNotOurs,
                (u"サマリcsvファイルがこのプログラムの形式ではないため、書き込みませんでした。\n" +
                 SjisToWide(summaryPath).value_or(std::u16string()))
                    .c_str());
  }
  if (!journal.WritePlan(plan)) {
    WriteLogF(log, -1, "## ERR : DoProcess() / journal not written : %s", context.folders.workFolder.c_str());
    return fail(FailureReason::kJournalNotWritten, u"処理の記録を書けないため、処理しませんでした。");
  }

  const PlanOutcome outcome = ExecutePlan(plan, {}, journal, false);
  if (!keep && !outcome.results.empty() && !outcome.results.front().empty()) destPdf.Assign(outcome.results.front());
  if (!outcome.done) {
    const std::string& wanted = outcome.wanted[static_cast<size_t>(outcome.step)];
    if (outcome.failure == StepFailure::kNameTooLong) {
      WriteLogF(log, -1, "## ERR : DoProcess() / path too long : %s, %s", destPdf.c_str(),
                plan.steps[static_cast<size_t>(outcome.step)].ext.c_str());
      return fail(FailureReason::kNameTooLong, u"新しいファイル名が長すぎるため処理できません。");
    }
    FixedText<1024> wantedText(wanted);
    if (outcome.step == 0 && !keep) {
      WriteLogF(log, -1, "## ERR : DoProcess() / CopyFile2()-A : %s, %s", pdfPath.c_str(), wanted.c_str());
      return fail(AllNamesTaken(wantedText, settings.duplicateMode, info.durationSec.c_str())
                      ? FailureReason::kNameTaken
                      : FailureReason::kCopyFailed,
                  u"pdfファイルのコピーに失敗しました。");
    }
    result.newPdf = keep ? pdfPath : destPdf;
    // A report that fails before its row changes nothing: what the plan
    // placed goes again, the PDF back under its input name.
    if (outcome.step <= summaryStep && outcome.step > 0) {
      if (PutBack(plan, outcome)) {
        result.newPdf = pdfPath;
        destPdf = pdfPath;
      } else {
        WriteLogF(log, -1, "## ERR : DoProcess() / what the report placed could not all be put back : %s",
                  pdfPath.c_str());
      }
    }
    if (outcome.step == spectrumStep) {
      WriteLogF(log, -1, "## ERR : DoProcess() / CopyFile2()-B : %s, %s", spectrumPath.c_str(), wanted.c_str());
      return fail(AllNamesTaken(wantedText, settings.duplicateMode, info.durationSec.c_str())
                      ? FailureReason::kSpectrumNameTaken
                      : FailureReason::kSpectrumCopyFailed,
                  u"atsファイルのコピーに失敗しました。");
    }
    if (outcome.step == summaryStep && outcome.failure == StepFailure::kNotOurs) {
      // Another program's file under the summary's name, or ours changed by
      // hand: left exactly as it was, and named.
      WriteLogF(log, -1, "## ERR : DoProcess() / summary not in this program's form, left as it was : %s, %s",
                summaryPath.c_str(), outcome.why.c_str());
      return fail(FailureReason::kSummaryNotOurs,
                  (u"サマリcsvファイルがこのプログラムの形式ではないため、書き込みませんでした。\n" +
                   SjisToWide(summaryPath).value_or(std::u16string()))
                      .c_str());
    }
    if (outcome.step == summaryStep && outcome.failure == StepFailure::kBusy) {
      WriteLogF(log, -1, "## ERR : DoProcess() / summary held by another program : %s", summaryPath.c_str());
      return fail(FailureReason::kSummaryNotWritten, u"サマリcsvファイルに書き込めませんでした。");
    }
    if (outcome.step == summaryStep) {
      // A row that cannot be written whole leaves the summary as it was and
      // fails the report: the user must learn that the summary lacks it.
      WriteLogF(log, -1, "## ERR : DoProcess() / WriteSummaryCSV() : %s", summaryPath.c_str());
      return fail(FailureReason::kSummaryNotWritten, u"サマリcsvファイルに書き込めませんでした。");
    }
    if (outcome.step == csvStep) {
      if (IsSummaryPath(wanted)) {
        // Named like a month's summary (a name the move chose): not replaced,
        // and not the report's failure.
        WriteLogF(log, -1, "## ERR : DoProcess() / per-report CSV named like a summary, not written : %s",
                  wanted.c_str());
      } else {
        WriteLogF(log, -1, "## ERR : DoProcess() / WriteResultCSV() : %s", wanted.c_str());
        return fail(FailureReason::kReportCsvNotWritten, u"csvファイルに書き込めませんでした。");
      }
    }
  }
  result.newPdf = keep ? pdfPath : destPdf;

  // What the report produced, for the run's record (undo): the PDF holds the
  // input's bytes, the CSV the bytes the plan wrote.
  RecordedReport& produced = result.produced;
  produced.input = pdfPath.str();
  produced.kept = keep;
  produced.folder = plan.reportFolder;
  produced.pdf = {result.newPdf.str(), plan.inputProof.size, plan.inputProof.fingerprint,
                  keep ? plan.inputProof.id : outcome.resultIds.front()};
  if (spectrumStep >= 0 && FingerprintFile(outcome.results[static_cast<size_t>(spectrumStep)], produced.spectrum))
    produced.spectrum.id = outcome.resultIds[static_cast<size_t>(spectrumStep)];
  produced.summary = summaryPath;
  produced.row = row;
  produced.rowAt = outcome.rowAt;
  produced.madeSummary = outcome.rowAt == static_cast<int64_t>(ResultCsvHeadingLines().size());
  if (csvStep >= 0) {
    const std::string& csvBytes = plan.steps[static_cast<size_t>(csvStep)].bytes;
    produced.csv = {outcome.results[static_cast<size_t>(csvStep)], static_cast<int64_t>(csvBytes.size()),
                    ContentFingerprint(csvBytes), outcome.resultIds[static_cast<size_t>(csvStep)]};
  }
  if (batch != nullptr && batch->runRecord != nullptr) batch->runRecord->Add(produced);
  if (batch != nullptr && batch->counted != nullptr) batch->counted->Note(produced);

  if (settings.showPdf && settings.renameMode != RenameMode::kKeep) ShellOpen(destPdf.c_str());

  WriteLogF(log, 0, "DoProcess() Out : %s", pdfPath.c_str());
  result.status = 0;
  return result;
}
