#include "process/undo.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_edit.h"
#include "platform/file_ops.h"
#include "process/log_format.h"
#include "process/ownership.h"
#include "text/narrow_path.h"

namespace {

enum class FileState { kSame, kChanged, kNotAFile, kGone };

// The same file (its id) with the same bytes as the run left it; a pipe, a
// device or a folder under its name is never opened.
FileState StateOf(const ProducedFile& file) {
  ProducedFile now;
  if (!FingerprintFile(file.path, now)) {
    auto wide = SjisToWide(file.path);
    if (!wide || !PathExists(*wide)) return FileState::kGone;
    const EntryKind kind = EntryKindOf(*wide);
    return kind == EntryKind::kRegular || kind == EntryKind::kLink ? FileState::kChanged : FileState::kNotAFile;
  }
  return now.size == file.size && now.fingerprint == file.fingerprint && now.id == file.id ? FileState::kSame
                                                                                           : FileState::kChanged;
}

// Why a record must not be acted on (English), empty when every report's
// files lie directly in the folder it names, that folder resolves as it did,
// and every file the undo may remove or move carries its id.
std::string ConfinementFault(const RunRecord& record) {
  for (const RecordedReport& report : record.reports) {
    if (report.folder.empty()) return "a record of an older form, without folders and file ids";
    std::string folder;
    if (!ResolvedFolder(report.folder, folder) || folder != report.folder)
      return "the report folder is not where the run found it: " + report.folder;
    auto outside = [&](const std::string& path) { return "outside the report folder " + report.folder + ": " + path; };
    if (!LiesDirectlyIn(report.input, folder)) return outside(report.input);
    // A report without a row names no summary.
    if (!report.summary.empty() && (!LiesDirectlyIn(report.summary, folder) || !IsSummaryPath(report.summary)))
      return outside(report.summary);
    for (const ProducedFile* file : {&report.pdf, &report.spectrum, &report.csv}) {
      if (file->path.empty()) {
        if (file == &report.pdf) return outside(file->path);
        continue;
      }
      if (!LiesDirectlyIn(file->path, folder)) return outside(file->path);
      if (file->id == FileId{}) return "a file without its id: " + file->path;
    }
    // The spectrum copy is a file of its own, never the PDF.
    if (!report.spectrum.path.empty() && report.spectrum.id == report.pdf.id) return outside(report.spectrum.path);
  }
  return std::string();
}

bool Remove(const std::string& path) {
  auto wide = SjisToWide(path);
  // Durably: the undo's end is noted after its removals, and must not stand
  // over a name that a cut brings back.
  return wide && RemoveFileDurably(*wide) == 0;
}

bool ReadBytes(const std::string& path, std::string& bytes, bool& missing) {
  missing = false;
  auto wide = SjisToWide(path);
  missing = !wide || !PathExists(*wide);
  // A pipe or a device under the name is never opened.
  return wide && EntryKindOf(*wide) == EntryKind::kRegular && ReadWholeFile(path, bytes);
}

bool OnlyHeading(const std::string& bytes) { return bytes == ResultCsvHeadingLines(); }

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Takes one produced file (spectrum copy or per-report CSV) back.
void TakeBackFile(const ProducedFile& file, UndoStep step, bool resuming, bool dryRun, UndoOutcome& outcome) {
  if (file.path.empty()) return;
  UndoItem item;
  item.step = step;
  item.path = file.path;
  switch (StateOf(file)) {
    case FileState::kSame:
      if (!dryRun && !Remove(file.path)) item.left = UndoLeftReason::kFailed;
      break;
    case FileState::kGone:
      if (resuming) return;  // this undo removed it before the kill
      item.left = UndoLeftReason::kGone;
      break;
    case FileState::kChanged: item.left = UndoLeftReason::kChanged; break;
    case FileState::kNotAFile: item.left = UndoLeftReason::kNotAFile; break;
  }
  (item.left == UndoLeftReason::kNone ? outcome.done : outcome.left).push_back(item);
}

void TakeBackPdf(const RecordedReport& report, bool resuming, bool dryRun, UndoOutcome& outcome) {
  if (report.kept) return;
  UndoItem item;
  item.step = UndoStep::kPdfBack;
  item.path = report.pdf.path;
  item.to = report.input;
  auto input = SjisToWide(report.input);
  auto renamed = SjisToWide(report.pdf.path);
  switch (StateOf(report.pdf)) {
    case FileState::kSame:
      if (input && renamed && PathExists(*input) && SameFile(*input, *renamed)) {
        // Linked under its input name by a move that a kill interrupted
        // where the system moves by link and unlink: the move's last step.
        if (!dryRun && RemoveFileDurably(*renamed) != 0) item.left = UndoLeftReason::kFailed;
      } else if (!input || PathExists(*input)) {
        item.left = UndoLeftReason::kNameTaken;
      } else if (!dryRun && (!renamed || MoveNoReplace(*renamed, *input) != 0)) {
        item.left = UndoLeftReason::kFailed;
      }
      break;
    case FileState::kGone: {
      ProducedFile back = report.pdf;
      back.path = report.input;
      if (resuming && StateOf(back) == FileState::kSame) return;  // moved back before the kill
      item.left = UndoLeftReason::kGone;
      break;
    }
    case FileState::kChanged: item.left = UndoLeftReason::kChanged; break;
    case FileState::kNotAFile: item.left = UndoLeftReason::kNotAFile; break;
  }
  (item.left == UndoLeftReason::kNone ? outcome.done : outcome.left).push_back(item);
}

// Whether the first size bytes (a size noted, -1 when not) have the
// fingerprint.
bool StartsWith(const std::string& bytes, int64_t size, uint64_t fingerprint) {
  return size >= 0 && static_cast<uint64_t>(size) <= bytes.size() &&
         ContentFingerprint(std::string_view(bytes).substr(0, static_cast<size_t>(size))) == fingerprint;
}

struct SummaryRows {
  std::vector<std::pair<std::string, int64_t>> rows;
  std::vector<int> reports;  // each row's report in the record
  bool made = false;
};

// Whether a line of the summary is of the same measurement as row: the same
// date, time and number (its first three fields) with other values, as a
// spreadsheet leaves a row whose values someone corrected.
bool RowOfSameMeasurementStands(const std::string& bytes, const std::string& row) {
  size_t keyEnd = 0;
  for (int field = 0; field < 3 && keyEnd != std::string::npos; ++field) keyEnd = row.find(',', keyEnd + (field > 0));
  if (keyEnd == std::string::npos) return false;
  const std::string key = row.substr(0, keyEnd + 1);
  for (size_t pos = bytes.find(key); pos != std::string::npos; pos = bytes.find(key, pos + 1)) {
    if (pos == 0 || bytes[pos - 1] == '\n') return true;
  }
  return false;
}

// The rows of the run leave one summary in one edit.
void TakeBackRows(RunRecord& record, const std::string& summary, const SummaryRows& rows, bool dryRun,
                  std::chrono::milliseconds lockWait, UndoOutcome& outcome) {
  const SummaryEditNote* earlier = nullptr;
  for (const SummaryEditNote& note : record.summaryEdits) {
    if (note.summary == summary) earlier = &note;
  }
  UndoItem item;
  item.path = summary;
  item.step = UndoStep::kRowsRemoved;
  std::vector<size_t> notFound, moved, edited;
  bool alreadyDone = false;
  auto decide = [&](const std::string& bytes, std::string& out) {
    notFound.clear();
    moved.clear();
    // This undo's own edit, made before a kill. Rows that other runs
    // appended since follow its bytes; taking "the run's rows" out again
    // would take a later run's row of the same bytes.
    if (earlier != nullptr && (ContentFingerprint(bytes) == earlier->after ||
                               (StartsWith(bytes, earlier->afterSize, earlier->after) &&
                                !StartsWith(bytes, earlier->beforeSize, earlier->before)))) {
      alreadyDone = true;
      return FileEdit::kKeep;
    }
    // Only a summary of this program's form is edited: a file that merely
    // carries a summary's name and the row's bytes is not the run's.
    const std::string heading = ResultCsvHeading() + "\r\n";
    if (bytes.compare(0, heading.size(), heading) != 0) {
      item.left = UndoLeftReason::kChanged;
      return FileEdit::kKeep;
    }
    out = SummaryWithoutRows(bytes, rows.rows, notFound, moved);
    edited.clear();
    std::erase_if(notFound, [&](size_t index) {
      if (!RowOfSameMeasurementStands(bytes, rows.rows[index].first)) return false;
      edited.push_back(index);
      return true;
    });
    item.rows = static_cast<int>(rows.rows.size() - notFound.size() - moved.size() - edited.size());
    if (item.rows == 0) return FileEdit::kKeep;
    const bool remove = rows.made && OnlyHeading(out);
    if (remove) item.step = UndoStep::kSummaryRemoved;
    if (dryRun) return FileEdit::kKeep;
    SummaryEditNote note{summary,
                         ContentFingerprint(bytes),
                         ContentFingerprint(remove ? std::string() : out),
                         remove,
                         remove ? -1 : static_cast<int64_t>(out.size()),
                         static_cast<int64_t>(bytes.size())};
    if (!NoteSummaryEdit(record, note)) {
      item.left = UndoLeftReason::kFailed;
      return FileEdit::kKeep;
    }
    return remove ? FileEdit::kRemove : FileEdit::kReplace;
  };
  FileEditResult result;
  if (dryRun) {
    std::string bytes, out;
    bool missing = false;
    result = ReadBytes(summary, bytes, missing) ? FileEditResult::kDone
                                                 : (missing ? FileEditResult::kMissing : FileEditResult::kFailed);
    if (result == FileEditResult::kDone) decide(bytes, out);
  } else {
    result = EditLockedFile(summary.c_str(), decide, lockWait);
  }
  if (result == FileEditResult::kMissing) {
    // Removed by this undo before a kill, or gone since.
    if (earlier != nullptr && earlier->removed) return;
    item.left = UndoLeftReason::kGone;
    outcome.left.push_back(item);
    return;
  }
  if (result == FileEditResult::kFailed) item.left = UndoLeftReason::kFailed;
  if (result == FileEditResult::kBusy) item.left = UndoLeftReason::kBusy;
  if (alreadyDone) return;
  if (item.left != UndoLeftReason::kNone) {
    outcome.left.push_back(item);
    return;
  }
  if (item.rows > 0) outcome.done.push_back(item);
  for (const auto& [indexes, reason] : {std::pair{&moved, UndoLeftReason::kRowMoved},
                                        std::pair{&notFound, UndoLeftReason::kRowNotFound}}) {
    if (indexes->empty()) continue;
    UndoItem left;
    left.step = UndoStep::kRowsRemoved;
    left.path = summary;
    left.rows = static_cast<int>(indexes->size());
    left.left = reason;
    outcome.left.push_back(left);
  }
  // One line per edited row, naming the report's PDF: the row stays, and
  // the file it was written for goes back to its old name.
  for (size_t index : edited) {
    UndoItem left;
    left.step = UndoStep::kRowsRemoved;
    left.path = summary;
    left.rows = 1;
    left.left = UndoLeftReason::kRowEdited;
    left.rowPdf = record.reports[rows.reports[index]].pdf.path;
    outcome.left.push_back(left);
  }
}

const char* StepName(UndoStep step) {
  switch (step) {
    case UndoStep::kPdfBack: return "pdf back";
    case UndoStep::kSpectrumRemoved: return "ats removed";
    case UndoStep::kCsvRemoved: return "csv removed";
    case UndoStep::kRowsRemoved: return "rows removed";
    case UndoStep::kSummaryRemoved: return "summary removed";
  }
  return "";
}

const char* ReasonName(UndoLeftReason reason) {
  switch (reason) {
    case UndoLeftReason::kNone: return "";
    case UndoLeftReason::kChanged: return "changed since";
    case UndoLeftReason::kGone: return "gone";
    case UndoLeftReason::kNameTaken: return "input name taken";
    case UndoLeftReason::kRowNotFound: return "row not found";
    case UndoLeftReason::kRowMoved: return "row not where the run put it";
    case UndoLeftReason::kRowEdited: return "row changed since";
    case UndoLeftReason::kFailed: return "not changed";
    case UndoLeftReason::kNotAFile: return "not a regular file";
    case UndoLeftReason::kBusy: return "held by another program, left for the next undo";
  }
  return "";
}

}  // namespace

std::string SummaryWithoutRows(const std::string& bytes, const std::vector<std::pair<std::string, int64_t>>& rows,
                               std::vector<size_t>& notFound, std::vector<size_t>& moved) {
  notFound.clear();
  moved.clear();
  std::string out = bytes;
  // The rows furthest on first, so that the offsets of those before them hold.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a].second > rows[b].second; });
  auto atLineStart = [&](size_t pos) { return pos == 0 || out[pos - 1] == '\n'; };
  auto firstAtLineStart = [&](const std::string& row) {
    for (size_t pos = out.find(row); pos != std::string::npos; pos = out.find(row, pos + 1)) {
      if (atLineStart(pos)) return pos;
    }
    return std::string::npos;
  };
  for (size_t index : order) {
    const std::string& row = rows[index].first;
    const int64_t at = rows[index].second;
    if (row.empty()) {
      notFound.push_back(index);
      continue;
    }
    if (at < 0) {
      // An older record knows the bytes alone.
      const size_t pos = firstAtLineStart(row);
      if (pos == std::string::npos) {
        notFound.push_back(index);
      } else {
        out.erase(pos, row.size());
      }
      continue;
    }
    const size_t place = static_cast<size_t>(at);
    if (place < out.size() && atLineStart(place) && out.compare(place, row.size(), row) == 0) {
      out.erase(place, row.size());
    } else if (firstAtLineStart(row) != std::string::npos) {
      // The same bytes elsewhere are a row the user kept (a twin, when the
      // older of two was deleted by hand) or this row moved by an edit: which
      // one cannot be proven, so none is taken.
      moved.push_back(index);
    } else {
      notFound.push_back(index);
    }
  }
  std::sort(notFound.begin(), notFound.end());
  std::sort(moved.begin(), moved.end());
  return out;
}

UndoOutcome UndoRun(RunRecord& record, const ProcessLog& log, bool dryRun, std::chrono::milliseconds lockWait) {
  UndoOutcome outcome;
  outcome.reports = static_cast<int>(record.reports.size());
  if (record.undone) {
    outcome.alreadyUndone = true;
    return outcome;
  }
  const std::string fault = ConfinementFault(record);
  if (!fault.empty()) {
    // Nothing of a record that leads elsewhere is done: it is set aside, so
    // that no start tries it again.
    outcome.setAsideWhy = fault;
    outcome.setAside = record.path + ".outside";
    if (!dryRun) {
      auto from = SjisToWide(record.path);
      auto to = SjisToWide(outcome.setAside);
      if (!from || !to || MoveReplacing(*from, *to) != 0) outcome.setAside = record.path;
      WriteLogF(log, -1, "## ERR : Undo() / %s, record set aside : %s", fault.c_str(), outcome.setAside.c_str());
    }
    outcome.notBegun = true;
    return outcome;
  }
  const bool resuming = record.undoBegun;
  if (!dryRun) {
    WriteLogF(log, 0, "Undo() In : %s", record.id.c_str());
    if (!resuming && !NoteUndoBegun(record)) {
      WriteLogF(log, -1, "## ERR : Undo() / record not written : %s", record.path.c_str());
      UndoItem item;
      item.step = UndoStep::kRowsRemoved;
      item.path = record.path;
      item.left = UndoLeftReason::kFailed;
      outcome.left.push_back(item);
      outcome.notBegun = true;
      return outcome;
    }
    record.undoBegun = true;
  }

  // A summary's new bytes that a kill left beside it, under a temporary name.
  if (!dryRun) {
    for (const std::string& folder : RunFolders(record)) {
      if (auto wide = SjisToWide(folder)) RemoveStaleTempSiblings(*wide);
    }
  }

  // The rows first, one edit per summary, in the order the summaries were met.
  std::vector<std::string> summaries;
  std::map<std::string, SummaryRows> bySummary;
  for (int i = 0; i < static_cast<int>(record.reports.size()); ++i) {
    const RecordedReport& report = record.reports[i];
    if (report.summary.empty() || Contains(record.undoneReports, i)) continue;
    if (bySummary.find(report.summary) == bySummary.end()) summaries.push_back(report.summary);
    SummaryRows& rows = bySummary[report.summary];
    rows.rows.emplace_back(report.row, report.rowAt);
    rows.reports.push_back(i);
    rows.made = rows.made || report.madeSummary;
  }
  for (const std::string& summary : summaries) TakeBackRows(record, summary, bySummary[summary], dryRun, lockWait, outcome);
  // A summary that another program held keeps the rows for a later undo: its
  // reports are not noted as taken back, and the undo stays unfinished.
  std::vector<std::string> busy;
  for (const UndoItem& item : outcome.left) {
    if (item.left == UndoLeftReason::kBusy) busy.push_back(item.path);
  }

  for (int i = static_cast<int>(record.reports.size()) - 1; i >= 0; --i) {
    if (Contains(record.undoneReports, i)) continue;
    const RecordedReport& report = record.reports[i];
    TakeBackFile(report.csv, UndoStep::kCsvRemoved, resuming, dryRun, outcome);
    TakeBackFile(report.spectrum, UndoStep::kSpectrumRemoved, resuming, dryRun, outcome);
    TakeBackPdf(report, resuming, dryRun, outcome);
    if (std::find(busy.begin(), busy.end(), report.summary) != busy.end()) continue;
    if (!dryRun && NoteReportUndone(record, i)) record.undoneReports.push_back(i);
  }

  // An edited row that stays names a PDF that went back to its old name.
  for (UndoItem& item : outcome.left) {
    if (item.left != UndoLeftReason::kRowEdited) continue;
    for (const UndoItem& done : outcome.done) {
      if (done.step == UndoStep::kPdfBack && done.path == item.rowPdf) item.rowPdfBackTo = done.to;
    }
  }

  if (!dryRun) {
    for (const UndoItem& item : outcome.done) {
      WriteLogF(log, 0, "Undo() / %s : %s%s%s", StepName(item.step), item.path.c_str(), item.to.empty() ? "" : " -> ",
                item.to.c_str());
    }
    for (const UndoItem& item : outcome.left) {
      WriteLogF(log, -1, "## ERR : Undo() / %s, left as it is : %s", ReasonName(item.left), item.path.c_str());
    }
    if (busy.empty() && NoteUndoEnd(record)) record.undone = true;
    WriteLogF(log, 0, "Undo() Out : %s, %d taken back, %d left", record.id.c_str(), static_cast<int>(outcome.done.size()),
              static_cast<int>(outcome.left.size()));
  }
  return outcome;
}

bool LastRunToUndo(std::string_view workFolder, RunRecord& record) {
  for (RunRecord& run : ListRuns(workFolder)) {
    if (!run.undone) {
      record = std::move(run);
      return true;
    }
  }
  return false;
}

std::vector<std::string> FinishInterruptedUndos(std::string_view workFolder, const ProcessLog& log) {
  std::vector<std::string> finished;
  for (RunRecord& record : ListRuns(workFolder)) {
    if (record.undoBegun && !record.undone) {
      UndoRun(record, log, false);
      finished.push_back(record.id);
    }
  }
  return finished;
}

std::string UndoItemText(const UndoItem& item, bool japanese) {
  auto utf8 = [](const std::string& cp932) {
    auto wide = Cp932ToUtf16(cp932);
    auto text = wide ? Utf16ToUtf8(*wide) : std::nullopt;
    return text.value_or(cp932);
  };
  const std::string path = utf8(item.path);
  std::string what;
  switch (item.step) {
    case UndoStep::kPdfBack:
      what = (japanese ? "PDFを元の名前に戻す: " : "PDF back to its name: ") + path + " -> " + utf8(item.to);
      break;
    case UndoStep::kSpectrumRemoved: what = (japanese ? "atsファイルのコピーを削除: " : "spectrum copy removed: ") + path; break;
    case UndoStep::kCsvRemoved: what = (japanese ? "csvファイルを削除: " : "per-report CSV removed: ") + path; break;
    case UndoStep::kRowsRemoved:
      what = japanese ? "サマリcsvから" + std::to_string(item.rows) + "行を削除: " + path
                      : std::to_string(item.rows) + (item.rows == 1 ? " row" : " rows") + " out of the summary: " + path;
      break;
    case UndoStep::kSummaryRemoved:
      what = (japanese ? "サマリcsvを削除（見出しだけが残るため）: " : "summary removed (only its heading was left): ") + path;
      break;
  }
  switch (item.left) {
    case UndoLeftReason::kNone: return what;
    case UndoLeftReason::kChanged:
      return what + (japanese ? "（処理の後に変更されたため、そのままにしました）" : " (changed since; left as it is)");
    case UndoLeftReason::kGone:
      return what + (japanese ? "（見つからないため、そのままにしました）" : " (no longer there; left as it is)");
    case UndoLeftReason::kNameTaken:
      return what + (japanese ? "（元の名前に別のファイルがあるため、そのままにしました）"
                              : " (another file has that name; left as it is)");
    case UndoLeftReason::kRowNotFound:
      return what + (japanese ? "（行が見つからないため、そのままにしました）" : " (rows no longer there; left as they are)");
    case UndoLeftReason::kRowEdited: {
      std::string text = what + (japanese ? "（処理の後にサマリcsvの行が変更されたため、そのままにしました）"
                                          : " (the row was changed since; left as it is)");
      if (!item.rowPdfBackTo.empty()) {
        text += japanese ? "。残した行の PDF " + utf8(item.rowPdf) + " は " + utf8(item.rowPdfBackTo) + " に戻ります"
                         : "; the row kept is of " + utf8(item.rowPdf) + ", which goes back to " +
                               utf8(item.rowPdfBackTo);
      }
      return text;
    }
    case UndoLeftReason::kRowMoved:
      return what + (japanese ? "（処理の後にサマリcsvが変更され、行が書き込んだ位置にないため、そのままにしました）"
                              : " (changed since: the rows are no longer where the run wrote them; left as they are)");
    case UndoLeftReason::kFailed:
      return what + (japanese ? "（変更できなかったため、そのままにしました）" : " (could not be changed; left as it is)");
    case UndoLeftReason::kBusy:
      return what + (japanese ? "（ほかのプログラムが使用中のため、そのままにしました。もう一度 undo を実行してください）"
                              : " (held by another program; left as it is: run undo again)");
    case UndoLeftReason::kNotAFile:
      return what + (japanese ? "（通常のファイルではなくなっている（パイプ、デバイス、フォルダ）ため、そのままにしました）"
                              : " (no longer a regular file: a pipe, a device or a folder; left as it is)");
  }
  return what;
}

const char* RunFrontEndText(RunFrontEnd frontEnd, bool japanese) {
  switch (frontEnd) {
    case RunFrontEnd::kDialog: return japanese ? "ダイアログ" : "dialog";
    case RunFrontEnd::kOneShot: return japanese ? "1件の起動" : "one report";
    case RunFrontEnd::kProcess: return japanese ? "コマンドライン（process）" : "process";
    case RunFrontEnd::kWatch: return japanese ? "見張り（watch）" : "watch";
  }
  return "";
}

std::vector<std::string> RunFolders(const RunRecord& record) {
  std::vector<std::string> folders;
  for (const RecordedReport& report : record.reports) {
    const std::string folder(SplitNarrowPath(report.input).folder);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}
