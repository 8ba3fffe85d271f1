// A drop of files: one batch of reports.

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "process/failure_text.h"
#include "process/inbox_watch.h"
#include "process/log_format.h"
#include "process/processing.h"
#include "process/read_ahead.h"
#include "process/record_report.h"
#include "text/file_kind.h"
#include "text/text_utils.h"

namespace {

// The shell hands over at most this many characters of a dropped path.
constexpr size_t kFetchBufferUnits = 2600;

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

// One line per failed report: its path and the step that failed.
std::u16string FailureDetails(const std::vector<FailedReport>& failures, const ProcessContext& context) {
  std::u16string details;
  for (const FailedReport& failed : failures) {
    if (!details.empty()) details += u"\n";
    details += failed.path + u": " + Utf8ToUtf16(FailureText(failed.reason, failed.valueFault, context)).value_or(u"?");
    // The dialog's way to place a report whose spectrum file never came.
    if (failed.reason == FailureReason::kNoSpectrumFile)
      details += u"（atsファイルなしで処理するには「atsファイルとのペアリングを行う。」のチェックを外してください）";
  }
  return details;
}

// The PDFs among the dropped paths, at most batchLimit (the user is told
// when there were more).
std::vector<std::u16string> DroppedPdfs(const std::vector<std::u16string>& dropped, int batchLimit, ProcessView& view) {
  std::vector<std::u16string> paths;
  for (const std::u16string& item : dropped) {
    std::u16string_view fetched = std::u16string_view(item).substr(0, kFetchBufferUnits - 1);
    // The test looks at the path's last three letters, as its narrow copy has
    // them; a path that has no narrow copy is still taken, so that its
    // failure is counted and logged instead of being passed over in silence.
    if (!EndsInPdf(fetched)) continue;
    paths.emplace_back(fetched);
    if (paths.size() == static_cast<size_t>(batchLimit)) {
      std::string narrow = "一度に" + std::to_string(batchLimit) + "枚までしか処理できません。";
      view.ShowMessage(MessageKind::kInformation, Utf8ToUtf16(narrow).value_or(u""));
      break;
    }
  }
  return paths;
}

// Which reports were there as the batch began, or were completed at this
// start from the journal: one that is gone when its turn comes was done by
// another run (or by that completion), and is not this batch's failure.
std::vector<bool> ListedAtStart(const std::vector<std::u16string>& paths, const ProcessContext& context) {
  std::vector<bool> listed;
  for (const std::u16string& path : paths) {
    auto narrow = WideToSjis(path);
    const auto& completed = context.completedAtStart;
    listed.push_back((narrow && std::find(completed.begin(), completed.end(), *narrow) != completed.end()) ||
                     PathExists(path));
  }
  return listed;
}

// The batch's outcome box: how many reports were done, failed and not
// started, each failure named in its details.
void ShowBatchOutcome(const BatchResult& result, int found, int done, const ProcessContext& context,
                      ProcessView& view) {
  const int notStarted = static_cast<int>(result.notStarted.size());
  // The reports left as counted before are said after the counts, so that
  // they are not taken for failures, and listed after the failures.
  const int countedCount = static_cast<int>(result.counted.size());
  const std::string countedText =
      countedCount > 0 ? "\n\n処理済みのため処理しなかったpdfファイルが " + std::to_string(countedCount) + " 枚あります。"
                       : std::string();
  std::u16string details = FailureDetails(result.failures, context);
  for (const auto& [path, at] : result.counted)
    details += (details.empty() ? u"" : u"\n") + path + u": " +
               Utf8ToUtf16(CountedText(at, FailureLanguage::kJapanese)).value_or(u"?");
  if (result.cancelled) {
    const int failed = found - done - notStarted;
    std::string text = "処理を中止しました。\n\n" + std::to_string(found) + " 枚のpdfファイル中、" +
                       std::to_string(done) + " 枚を処理しました。";
    if (failed > 0) text += "\n\n処理エラーが " + std::to_string(failed) + " 枚ありました。";
    text += "\n\n残りの " + std::to_string(notStarted) + " 枚は処理していません。";
    text += countedText;
    view.ShowMessageWithDetails(failed > 0 ? MessageKind::kError : MessageKind::kInformation,
                                Utf8ToUtf16(text).value_or(u""), details);
  } else if (found >= 1 || countedCount > 0) {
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
    text += countedText;
    view.ShowMessageWithDetails(kind, Utf8ToUtf16(text).value_or(u""), details);
  }
}

// A report the batch refuses before its road begins, kept in the run's
// record as the road keeps its own failures.
void RecordBatchFailure(ReportBatch& shared, const std::string& input, FailureReason reason,
                        const ProcessContext& context) {
  ReportOutcome outcome;
  outcome.failure = reason;
  RecordOutcome(outcome, input, context, &shared);
}

// The many-PDFs question: showing each renamed PDF may be switched off for
// this batch.
void AskAboutShowingMany(ProcessSettings& settings, int found, ProcessView& view, BatchResult& result) {
  if (found < 5 || !settings.showPdf) return;
  if (view.ShowMessage(
          MessageKind::kQuestion,
          u"5枚以上のpdfファイルが指定されましたが、『ファイル名変更後に pdf ファイルを表示する。』 がONになっています。"
          u"\n大量のpdfファイルを開くとPCの動作が不安定になる可能性があります。\n\n一時的に 『ファイル名変更後に pdf "
          u"ファイルを表示する。』 をOFFにしますか？\n（OFFにすることを強く推奨します！）") == MessageAnswer::kOk) {
    settings.showPdf = false;
    result.showPdfSwitchedOff = true;
  }
}

// The inputs that are read at all (code page 932): not one that code page
// 932 cannot hold, the same file as an earlier one, or one in a watch's
// inbox, which the run refuses before reading it.
std::vector<std::optional<std::string>> ReadInputs(const std::vector<std::u16string>& paths,
                                                   const std::vector<int>& sameFile) {
  std::vector<std::optional<std::string>> inputs;
  for (size_t i = 0; i < paths.size(); ++i) {
    auto narrow = WideToSjis(paths[i]);
    const bool read = narrow && !narrow->empty() && sameFile[i] < 0 && !LiesInWatchedInbox(*narrow);
    inputs.push_back(read ? narrow : std::nullopt);
  }
  return inputs;
}

// One measurement, one row: what was counted before is looked up once for
// the batch, and a copy of a placed PDF is asked about before any is read.
void LookForCounted(std::optional<CountedReports>& counted, const ProcessSettings& settings,
                    const ProcessContext& context, ProcessView& view,
                    const std::vector<std::optional<std::string>>& inputs, ReportBatch& shared) {
  if (settings.counted == CountedChoice::kAgain) return;
  counted.emplace(context.folders.workFolder.str(), settings.counted,
                  [&view](const auto& list) { return AskAboutCounted(view, list); });
  std::vector<std::string> read;
  for (const auto& input : inputs) read.push_back(input.value_or(std::string()));
  counted->LookBeforeReading(read);
  shared.counted = &*counted;
}

// The next reports are converted while one is placed. Not with the debug
// boxes, which belong to the report in its turn, nor when every report
// fails before its reading (no spectrum folder to pair with).
void StartReadingAhead(std::optional<ReadAhead>& ahead, const ProcessSettings& settings, const ProcessContext& context,
                       std::vector<std::optional<std::string>> inputs, const std::vector<bool>& listed,
                       ReportBatch& shared) {
  const int jobs = context.jobs > 0 ? context.jobs : DefaultJobs();
  if (jobs > 1 && inputs.size() > 1 && !settings.debug && !(settings.atsPairing && settings.atsFolder.empty()))
    ahead.emplace(settings, context, shared.texts, std::move(inputs), listed, jobs);
}

// A report the batch refuses before its road: a path code page 932 cannot
// hold, or the same file as an earlier input. true when refused.
bool RefusedBeforeReading(const std::vector<std::u16string>& paths, const std::vector<int>& sameFile, size_t i,
                          const std::optional<std::string>& narrow, const ProcessContext& context,
                          ReportBatch& shared, BatchResult& result) {
  const ProcessLog& log = context.log;
  if (!narrow || narrow->empty()) {
    WriteLogF(log, -1, "## ERR : OnDropFiles() / WideToSjis() : %s", LoggablePath(paths[i]).c_str());
    result.failures.push_back({paths[i], FailureReason::kPathNotNarrow});
    RecordBatchFailure(shared, LoggablePath(paths[i]), FailureReason::kPathNotNarrow, context);
    return true;
  }
  result.lastPath.Assign(*narrow);
  if (sameFile[i] < 0) return false;
  WriteLogF(log, -1, "## ERR : OnDropFiles() / the same file as %s, not processed again : %s",
            LoggablePath(paths[static_cast<size_t>(sameFile[i])]).c_str(), narrow->c_str());
  result.failures.push_back({paths[i], FailureReason::kSameFile});
  RecordBatchFailure(shared, *narrow, FailureReason::kSameFile, context);
  return true;
}

// A report's outcome in the batch's counts.
void Tally(const std::u16string& path, const ReportOutcome& report, int& done, int& skipped, BatchResult& result) {
  if (report.status == 0) {
    ++done;
  } else if (report.status == kReportSkipped) {
    ++skipped;
  } else if (report.status == kReportCounted) {
    result.counted.emplace_back(path, report.counted);
  } else {
    result.failures.push_back({path, report.failure, report.valueFault});
  }
}

// The batch refused whole: without a journal a kill would leave a report
// half done for good.
BatchResult RefusedWithoutJournal(BatchResult result, int found, const ProcessContext& context, ProcessView& view) {
  WriteLogF(context.log, -1, "## ERR : OnDropFiles() / no journal can be written, nothing processed : %s",
            context.folders.workFolder.c_str());
  view.ShowMessage(MessageKind::kError,
                   u"処理の記録を作業フォルダにもユーザーの状態フォルダにも書けないため、何も処理しませんでした。");
  result.found = found;
  result.noJournal = true;
  view.EndWaitCursor();
  WriteLogF(context.log, 0, "OnDropFiles() Out.");
  return result;
}

// The reports in their turn, until the last or a stop.
void PlaceReports(const ProcessSettings& settings, const ProcessContext& context, ProcessView& view,
                  const std::vector<std::u16string>& paths, const std::vector<int>& sameFile,
                  const std::vector<bool>& listed, ReportBatch& shared, std::optional<ReadAhead>& ahead, int& done,
                  int& skipped, BatchResult& result) {
  for (size_t i = 0; i < paths.size(); ++i) {
    const int index = static_cast<int>(i);
    const int total = static_cast<int>(paths.size());
    if (shared.stop->Requested()) {
      // The conversions under way are ended; their reports, like the rest,
      // are not started, and their texts are gone with them.
      if (ahead) ahead->Stop();
      result.cancelled = true;
      result.notStarted.assign(paths.begin() + index, paths.end());
      return;
    }
    view.ShowProgress(index, total, paths[i]);
    const auto narrow = WideToSjis(paths[i]);
    if (RefusedBeforeReading(paths, sameFile, i, narrow, context, shared, result)) continue;
    ReportReading reading;
    if (ahead) reading = ahead->Take(i, [&view] { view.KeepResponsive(); }, shared.stop);
    const ReportOutcome report =
        ProcessReport(settings, context, view, *narrow, false, &shared, listed[i], ahead ? &reading : nullptr);
    view.ShowReportOutcome(paths[i], report.status, report.newPdf.view(), report.failure, report.valueFault);
    if (report.status == kReportStopped) {
      // Its input is as it was: not done, with the reports after it.
      if (ahead) ahead->Stop();
      result.cancelled = true;
      result.notStarted.assign(paths.begin() + index, paths.end());
      result.stoppedInConversion = paths[i];
      return;
    }
    Tally(paths[i], report, done, skipped, result);
  }
}

}  // namespace

BatchResult ProcessBatch(ProcessSettings settings, const ProcessContext& context, ProcessView& view,
                         const std::vector<std::u16string>& dropped, int batchLimit) {
  BatchResult result;
  const ProcessLog& log = context.log;
  WriteLogF(log, 0, "OnDropFiles() In.");
  view.BringToForeground();

  if (view.ShowMessage(MessageKind::kQuestion, u"本当に実行するのけ？") != MessageAnswer::kOk) {
    WriteLogF(log, 0, "OnDropFiles() Out.");
    return result;
  }
  result.confirmed = true;
  view.BeginWaitCursor();

  const std::vector<std::u16string> paths = DroppedPdfs(dropped, batchLimit, view);
  int found = static_cast<int>(paths.size());
  const std::vector<bool> listed = ListedAtStart(paths, context);
  AskAboutShowingMany(settings, found, view, result);

  // Hard links or a link and its target given together: one report.
  const std::vector<int> sameFile = SameFileAsEarlier(paths);
  // One look at the spectrum folder, one journal file, one sweep of each
  // folder, one folder for the converter's texts for the whole batch.
  ReportBatch shared;
  if (found > 0 && !shared.journal.OpenEmpty(context.folders.workFolder.view()))
    return RefusedWithoutJournal(std::move(result), found, context, view);
  // What the batch does is kept so that it can be taken back.
  RunRecordWriter runRecord;
  if (runRecord.Begin(context.folders.workFolder.view(), context.frontEnd)) shared.runRecord = &runRecord;
  const std::vector<std::optional<std::string>> inputs = ReadInputs(paths, sameFile);
  std::optional<CountedReports> counted;
  LookForCounted(counted, settings, context, view, inputs, shared);
  std::optional<ReadAhead> ahead;
  StartReadingAhead(ahead, settings, context, inputs, listed, shared);
  // A stop ends the converters at work rather than waiting for them: the
  // batch ends within about the grace, however slow the PDFs.
  BatchStop stop([&view] { return view.CancelRequested(); }, context.stopGrace);
  shared.stop = &stop;
  int done = 0;
  int skipped = 0;
  PlaceReports(settings, context, view, paths, sameFile, listed, shared, ahead, done, skipped, result);
  if (found > 0) view.ShowProgress(found, found, u"");
  found -= skipped + static_cast<int>(result.counted.size());

  ShowBatchOutcome(result, found, done, context, view);
  result.found = found;
  result.done = done;
  result.skipped = skipped;
  if (result.cancelled)
    WriteLogF(log, 0, "  Cancelled : %ld not started", static_cast<long>(result.notStarted.size()));
  WriteLogF(log, 0, "  FindFile : %ld, ProcFile : %ld", static_cast<long>(found), static_cast<long>(done));
  view.EndWaitCursor();
  WriteLogF(log, 0, "OnDropFiles() Out.");
  return result;
}

std::vector<int> SameFileAsEarlier(const std::vector<std::u16string>& paths) {
  std::vector<int> earlier(paths.size(), -1);
  std::map<std::pair<uint64_t, uint64_t>, int> seen;
  for (size_t i = 0; i < paths.size(); ++i) {
    FileId id;
    if (!FileIdOf(paths[i], id, true)) continue;
    auto [at, added] = seen.emplace(std::make_pair(id.volume, id.index), static_cast<int>(i));
    if (!added) earlier[i] = at->second;
  }
  return earlier;
}

bool TakenAsPdf(std::u16string_view dropped) { return EndsInPdf(dropped.substr(0, kFetchBufferUnits - 1)); }
