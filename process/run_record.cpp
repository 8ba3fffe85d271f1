#include "process/run_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "output/result_csv.h"
#include "platform/clock.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_append.h"
#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "process/journal.h"
#include "process/plan_executor.h"
#include "process/report_plan.h"

namespace {

namespace key {
constexpr std::string_view kRun = "run";
constexpr std::string_view kTime = "time";
constexpr std::string_view kVersion = "version";
constexpr std::string_view kOutcome = "outcome";
constexpr std::string_view kReport = "report";
constexpr std::string_view kFolder = "folder";
constexpr std::string_view kKept = "kept";
constexpr std::string_view kPdf = "pdf";
constexpr std::string_view kSpectrum = "ats";
constexpr std::string_view kSummary = "summary";
constexpr std::string_view kRow = "row";
constexpr std::string_view kRowAt = "row-at";
constexpr std::string_view kMadeSummary = "made-summary";
constexpr std::string_view kCsv = "csv";
constexpr std::string_view kReportEnd = "report-end";
constexpr std::string_view kUndo = "undo";
constexpr std::string_view kUndoneReport = "undone-report";
constexpr std::string_view kSummaryEdit = "summary-edit";
constexpr std::string_view kUndoEnd = "undo-end";
}  // namespace key

constexpr std::string_view kRecordExtension = ".run";
// Stands for a line that does not decode: no key of a record has a space.
constexpr std::string_view kTornLine = "torn line";

const char* FrontEndName(RunFrontEnd frontEnd) {
  switch (frontEnd) {
    case RunFrontEnd::kDialog: return "dialog";
    case RunFrontEnd::kOneShot: return "one-shot";
    case RunFrontEnd::kProcess: return "process";
    case RunFrontEnd::kWatch: return "watch";
  }
  return "process";
}

bool FrontEndFromName(std::string_view name, RunFrontEnd& frontEnd) {
  for (RunFrontEnd f : {RunFrontEnd::kDialog, RunFrontEnd::kOneShot, RunFrontEnd::kProcess, RunFrontEnd::kWatch}) {
    if (name == FrontEndName(f)) {
      frontEnd = f;
      return true;
    }
  }
  return false;
}

void Line(std::string& out, std::string_view k, std::string_view value) {
  out.append(k);
  out += '=';
  out += HexText(value);
  out += '\n';
}

// A produced file as "path\nsize\nfingerprint\nvolume\nindex".
std::string FileValue(const ProducedFile& file) {
  return file.path + "\n" + std::to_string(file.size) + "\n" + std::to_string(file.fingerprint) + "\n" +
         std::to_string(file.id.volume) + "\n" + std::to_string(file.id.index);
}

bool ParseInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  bool negative = text[0] == '-';
  size_t i = negative ? 1 : 0;
  if (i == text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// Splits value at '\n' into exactly n parts.
bool SplitParts(const std::string& value, size_t n, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t nl = value.find('\n', start);
    parts.push_back(value.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return parts.size() == n;
}

bool ParseFileValue(const std::string& value, ProducedFile& file) {
  std::vector<std::string> parts;
  // An older form has no id: the file is read, and the record set aside.
  const bool withId = SplitParts(value, 5, parts);
  if (!withId && parts.size() != 3) return false;
  file.path = parts[0];
  return ParseInt(parts[1], file.size) && ParseUnsigned(parts[2], file.fingerprint) &&
         (!withId || (ParseUnsigned(parts[3], file.id.volume) && ParseUnsigned(parts[4], file.id.index)));
}


bool IsRecordName(std::string_view name) {
  return name.size() > kRecordExtension.size() && name.substr(name.size() - kRecordExtension.size()) == kRecordExtension &&
         name[0] >= '0' && name[0] <= '9';
}

struct CivilDate {
  int year;
  int month;
  int day;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (H. Hinnant's algorithms): a month back needs no time zone.
int64_t DaysFromCivil(CivilDate date) {
  const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// The record names of the runs folder, oldest first (their names sort by time).
std::vector<std::string> RecordNames(std::string_view workFolder) {
  std::vector<std::string> names;
  std::vector<DirEntry> entries;
  if (ListFolder(RunsFolder(workFolder).c_str(), entries) != 0) return names;
  for (const DirEntry& entry : entries) {
    if (entry.isFolder) continue;
    auto narrow = WideToSjis(entry.name);
    if (narrow && IsRecordName(*narrow)) names.push_back(*narrow);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Appends lines to a run's record, on disk when this returns 0. A record
// that a cut left with a torn last line (no line end, or zeroes) gets a line
// end first: the torn line stays one that does not decode, and the new lines
// read whole after it.
int AppendToRecord(const std::string& path, std::string_view lines) {
  return AppendAllOrNothing(path.c_str(), {}, lines, nullptr, {},
                            [](std::string_view, std::string_view tail, int64_t, std::string& prefix) {
                              if (!tail.empty() && tail.back() != '\n') prefix = "\n";
                              return true;
                            });
}

}  // namespace

uint64_t ContentFingerprint(std::string_view bytes) { return Fingerprint(bytes); }



bool FingerprintFile(const std::string& path, ProducedFile& file) {
  auto wide = SjisToWide(path);
  FileId id;
  if (!wide || wide->empty() || EntryKindOf(*wide) != EntryKind::kRegular || !FileIdOf(*wide, id)) return false;
  ReadOnlyFile in;
  if (!in.Open(path.c_str())) return false;
  std::string bytes;
  char buf[64 * 1024];
  for (;;) {
    const long n = in.Read(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  // Replaced between the look and the open: not the file looked at.
  FileId opened;
  if (!FileIdOf(*wide, opened) || !(opened == id)) return false;
  file.path = path;
  file.size = static_cast<int64_t>(bytes.size());
  file.fingerprint = ContentFingerprint(bytes);
  file.id = id;
  return true;
}

std::string RunsFolder(std::string_view workFolder) {
  std::string folder(workFolder);
  folder += "runs";
  folder += workFolder.empty() ? '/' : workFolder.back();
  return folder;
}

bool RunRecordWriter::Begin(std::string_view workFolder, RunFrontEnd frontEnd) {
  m_workFolder = workFolder;
  m_path.clear();
  m_written = false;
  // Without a work folder the record has no place: never the current folder.
  if (workFolder.empty()) return false;
  const std::string folder = RunsFolder(workFolder);
  auto wide = SjisToWide(folder);
  if (!wide || CreateFolder(*wide) == CreateFolderResult::kFailed) return false;
  const LocalTime now = GetLocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  // Runs of one second (the watch's reports, a quick second batch) are told
  // apart by a count after the time, so that the names still sort by start;
  // the random part keeps two program copies on one work folder apart.
  unsigned next = 0;
  for (const std::string& name : RecordNames(workFolder)) {
    unsigned count = 0;
    if (name.compare(0, std::strlen(stamp), stamp) == 0 &&
        std::sscanf(name.c_str() + std::strlen(stamp), "%4x", &count) == 1 && count >= next) {
      next = count + 1;
    }
  }
  char sequence[8];
  std::snprintf(sequence, sizeof sequence, "%04x", next & 0xFFFF);
  m_path = folder + stamp + sequence + RandomNamePart().substr(0, 4) + std::string(kRecordExtension);
  std::tm tm{};
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day;
  tm.tm_hour = now.hour;
  tm.tm_min = now.minute;
  tm.tm_sec = now.second;
  tm.tm_isdst = -1;
  m_head.clear();
  Line(m_head, key::kRun, FrontEndName(frontEnd));
  Line(m_head, key::kTime, std::to_string(static_cast<int64_t>(std::mktime(&tm))));
  Line(m_head, key::kVersion, std::to_string(kRunRecordVersion));
  return true;
}

std::string RunRecordWriter::Announce() {
  if (m_path.empty()) return std::string();
  if (!m_written) {
    // The append makes the file and syncs its bytes and its name; the runs
    // folder's own name goes to the disk after it.
    if (AppendAllOrNothing(m_path.c_str(), {}, m_head) != 0) return std::string();
    // Best effort, as every folder sync: some file systems cannot sync one.
    if (auto folder = SjisToWide(RunsFolder(m_workFolder))) SyncNameOf(*folder);
    m_written = true;
    const LocalTime now = GetLocalTime();
    PruneRuns(m_workFolder, now.year, now.month, now.day);
  }
  return m_path;
}

void RunRecordWriter::Add(const RecordedReport& report) {
  // Synced: a report whose entry a cut took away would keep its row with
  // nothing to take it back by.
  if (!Announce().empty()) AppendToRecord(m_path, RecordedReportLines(report));
}

void RunRecordWriter::Add(const RecordedOutcome& outcome) {
  // One line: a run killed while writing it loses that line only. Its parts
  // are parted by line ends, so none may hold one.
  auto flat = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  };
  std::string line;
  Line(line, key::kOutcome,
       std::string(outcome.kind == RecordedKind::kFailed ? "failed" : "skipped") + "\n" + flat(outcome.input) + "\n" +
           flat(outcome.reason) + "\n" + flat(outcome.words) + "\n" + flat(outcome.detail));
  if (!Announce().empty()) AppendToRecord(m_path, line);
}

RecordedReport ReportOfPlan(const ReportPlan& plan, const PlanOutcome& outcome) {
  RecordedReport report;
  report.input = plan.input;
  report.folder = plan.reportFolder;
  // A plan that places the PDF under a new name does so first (a move, or
  // a copy of a symbolic link); in rename mode keep it has no such step.
  const bool placed = !plan.steps.empty() && plan.steps.front().source == plan.input &&
                      (plan.steps.front().kind == StepKind::kMove || plan.steps.front().kind == StepKind::kCopy);
  report.kept = !placed;
  report.pdf = {placed ? outcome.results.front() : plan.input, plan.inputProof.size, plan.inputProof.fingerprint,
                placed ? outcome.resultIds.front() : plan.inputProof.id};
  for (size_t i = placed ? 1 : 0; i < plan.steps.size() && i < outcome.results.size(); ++i) {
    const PlanStep& step = plan.steps[i];
    if (step.kind == StepKind::kCopy) {
      if (FingerprintFile(outcome.results[i], report.spectrum)) report.spectrum.id = outcome.resultIds[i];
    } else if (step.kind == StepKind::kAppendRow) {
      report.summary = outcome.results[i];
      report.row = step.bytes;
      report.rowAt = outcome.rowAt;
      report.madeSummary = outcome.rowAt == static_cast<int64_t>(ResultCsvHeadingLines().size());
    } else if (step.kind == StepKind::kWriteWhole) {
      report.csv = {outcome.results[i], static_cast<int64_t>(step.bytes.size()), ContentFingerprint(step.bytes),
                    outcome.resultIds[i]};
    }
  }
  return report;
}

bool AddRecoveredReport(std::string_view workFolder, const std::string& recordPath, const RecordedReport& report) {
  // Only a record of this work folder's runs: the path came from a journal.
  const std::string folder = RunsFolder(workFolder);
  if (recordPath.compare(0, folder.size(), folder) != 0 ||
      recordPath.find(kPathSeparator, folder.size()) != std::string::npos ||
      !IsRecordName(std::string_view(recordPath).substr(folder.size())))
    return false;
  std::string bytes;
  RunRecord record;
  if (!ReadWholeFile(recordPath, bytes) || !ParseRunRecord(bytes, record)) return false;
  for (const RecordedReport& held : record.reports) {
    if (held.input == report.input && held.pdf.id == report.pdf.id) return true;
  }
  return AppendToRecord(recordPath, RecordedReportLines(report)) == 0;
}

std::string RecordedReportLines(const RecordedReport& report) {
  std::string out;
  Line(out, key::kReport, report.input);
  Line(out, key::kFolder, report.folder);
  if (report.kept) Line(out, key::kKept, "1");
  Line(out, key::kPdf, FileValue(report.pdf));
  if (!report.spectrum.path.empty()) Line(out, key::kSpectrum, FileValue(report.spectrum));
  Line(out, key::kSummary, report.summary);
  Line(out, key::kRow, report.row);
  Line(out, key::kRowAt, std::to_string(report.rowAt));
  if (report.madeSummary) Line(out, key::kMadeSummary, "1");
  if (!report.csv.path.empty()) Line(out, key::kCsv, FileValue(report.csv));
  Line(out, key::kReportEnd, "");
  return out;
}

namespace {

// One line of a record after its head, into record; report and inReport
// carry the report being read from line to line. false when the line is
// broken: the reading ends there.
bool ReadRecordLine(const std::string& k, const std::string& v, bool first, RunRecord& record, RecordedReport& report,
                    bool& inReport) {
  if (first && k == key::kVersion) {
    int64_t version = 0;
    if (ParseInt(v, version) && version > 0 && version < 1000) record.version = static_cast<int>(version);
  } else if (k == key::kOutcome) {
    std::vector<std::string> parts;
    if (SplitParts(v, 5, parts) && (parts[0] == "failed" || parts[0] == "skipped")) {
      record.outcomes.push_back({parts[0] == "failed" ? RecordedKind::kFailed : RecordedKind::kSkipped, parts[1],
                                 parts[2], parts[3], parts[4]});
    }
    inReport = false;
  } else if (k == key::kReport) {
    report = RecordedReport{};
    report.input = v;
    inReport = true;
  } else if (inReport && k == key::kFolder) {
    report.folder = v;
  } else if (inReport && k == key::kKept) {
    report.kept = v == "1";
  } else if (inReport && k == key::kPdf) {
    return ParseFileValue(v, report.pdf);
  } else if (inReport && k == key::kSpectrum) {
    return ParseFileValue(v, report.spectrum);
  } else if (inReport && k == key::kSummary) {
    report.summary = v;
  } else if (inReport && k == key::kRow) {
    report.row = v;
  } else if (inReport && k == key::kRowAt) {
    return ParseInt(v, report.rowAt);
  } else if (inReport && k == key::kMadeSummary) {
    report.madeSummary = v == "1";
  } else if (inReport && k == key::kCsv) {
    return ParseFileValue(v, report.csv);
  } else if (inReport && k == key::kReportEnd) {
    record.reports.push_back(report);
    inReport = false;
  } else if (k == key::kUndo) {
    record.undoBegun = true;
    inReport = false;
  } else if (k == key::kUndoneReport) {
    int64_t index = -1;
    if (ParseInt(v, index) && index >= 0 && index < static_cast<int64_t>(record.reports.size())) {
      record.undoneReports.push_back(static_cast<int>(index));
    }
  } else if (k == key::kSummaryEdit) {
    std::vector<std::string> parts;
    SummaryEditNote note;
    // The sizes came later: a note without them still counts.
    const bool withSizes = SplitParts(v, 6, parts);
    if ((withSizes || parts.size() == 4) && ParseUnsigned(parts[1], note.before) &&
        ParseUnsigned(parts[2], note.after) &&
        (!withSizes || (ParseInt(parts[4], note.afterSize) && ParseInt(parts[5], note.beforeSize)))) {
      note.summary = parts[0];
      note.removed = parts[3] == "1";
      record.summaryEdits.push_back(note);
    }
  } else if (k == key::kUndoEnd) {
    record.undone = true;
  } else {
    // A line of a later version, or a report torn off by a kill: the
    // report in hand does not count.
    inReport = false;
  }
  return true;
}

}  // namespace

bool ParseRunRecord(std::string_view bytes, RunRecord& record) {
  record.reports.clear();
  record.undoneReports.clear();
  record.summaryEdits.clear();
  record.undoBegun = record.undone = false;
  std::vector<std::pair<std::string, std::string>> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) break;  // a torn last line
    std::string_view line = bytes.substr(start, nl - start);
    start = nl + 1;
    const size_t eq = line.find('=');
    std::string value;
    if (eq == std::string_view::npos || line.substr(0, eq).find('\0') != std::string_view::npos ||
        !FromHexText(line.substr(eq + 1), value)) {
      // A line a cut tore (cut short, or zeroes where its bytes never reached
      // the disk): the report it belongs to does not count. A later append
      // began on a line of its own, so the reading goes on there.
      lines.emplace_back(std::string(kTornLine), std::string());
      continue;
    }
    lines.emplace_back(std::string(line.substr(0, eq)), std::move(value));
  }
  if (lines.size() < 2 || lines[0].first != key::kRun || !FrontEndFromName(lines[0].second, record.frontEnd) ||
      lines[1].first != key::kTime || !ParseInt(lines[1].second, record.time)) {
    return false;
  }
  record.version = 1;
  record.outcomes.clear();
  RecordedReport report;
  bool inReport = false;
  bool broken = false;
  for (size_t i = 2; i < lines.size() && !broken; ++i) {
    broken = !ReadRecordLine(lines[i].first, lines[i].second, i == 2, record, report, inReport);
  }
  return true;
}

std::vector<RunRecord> ListRuns(std::string_view workFolder, bool withoutDone) {
  std::vector<RunRecord> runs;
  std::vector<std::string> names = RecordNames(workFolder);
  const std::string folder = RunsFolder(workFolder);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    RunRecord record;
    std::string bytes;
    record.path = folder + *it;
    record.id = it->substr(0, it->size() - kRecordExtension.size());
    if (ReadWholeFile(record.path, bytes) && ParseRunRecord(bytes, record) &&
        (withoutDone || !record.reports.empty())) {
      runs.push_back(std::move(record));
    }
  }
  return runs;
}

std::vector<FailureNote> RecordedFailures(std::string_view workFolder) {
  std::vector<RunRecord> runs = ListRuns(workFolder, true);
  std::vector<FailureNote> notes;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    // A report done since its failure has its row: no longer to look at.
    auto forget = [&notes](const std::string& input) {
      notes.erase(std::remove_if(notes.begin(), notes.end(), [&](const FailureNote& n) { return n.report == input; }),
                  notes.end());
    };
    for (const RecordedReport& report : run->reports) forget(report.input);
    const std::string& id = run->id;
    if (id.size() < 15 || id[8] != '-') continue;
    const int month = std::atoi(id.substr(0, 6).c_str());
    const std::string when = id.substr(0, 4) + "/" + id.substr(4, 2) + "/" + id.substr(6, 2) + " " +
                             id.substr(9, 2) + ":" + id.substr(11, 2) + ":" + id.substr(13, 2);
    for (const RecordedOutcome& outcome : run->outcomes) {
      if (outcome.kind != RecordedKind::kFailed) continue;
      forget(outcome.input);
      notes.push_back({outcome.input, outcome.words, outcome.detail, month, when});
    }
  }
  return notes;
}

std::string RunStartText(const RunRecord& record) {
  const std::string& id = record.id;
  if (id.size() < 15 || id[8] != '-') return id;
  return id.substr(0, 4) + "-" + id.substr(4, 2) + "-" + id.substr(6, 2) + " " + id.substr(9, 2) + ":" +
         id.substr(11, 2) + ":" + id.substr(13, 2);
}

bool LoadRun(std::string_view workFolder, std::string_view id, RunRecord& record) {
  for (RunRecord& run : ListRuns(workFolder)) {
    if (run.id == id) {
      record = std::move(run);
      return true;
    }
  }
  return false;
}

namespace {

// An undo's note, on disk before the step it announces.
bool Note(const RunRecord& record, std::string_view k, std::string_view value) {
  std::string line;
  Line(line, k, value);
  return AppendToRecord(record.path, line) == 0;
}

}  // namespace

bool NoteUndoBegun(const RunRecord& record) { return Note(record, key::kUndo, ""); }

bool NoteReportUndone(const RunRecord& record, int index) {
  return Note(record, key::kUndoneReport, std::to_string(index));
}

bool NoteSummaryEdit(const RunRecord& record, const SummaryEditNote& edit) {
  return Note(record, key::kSummaryEdit,
              edit.summary + "\n" + std::to_string(edit.before) + "\n" + std::to_string(edit.after) + "\n" +
                  (edit.removed ? "1" : "0") + "\n" + std::to_string(edit.afterSize) + "\n" +
                  std::to_string(edit.beforeSize));
}

bool NoteUndoEnd(const RunRecord& record) { return Note(record, key::kUndoEnd, ""); }

void PruneRuns(std::string_view workFolder, int year, int month, int day) {
  // The first day kept, as a name's leading "yyyymmdd": the names sort by start.
  const CivilDate first = CivilFromDays(DaysFromCivil({year, month, day}) - kRunsKeptDays);
  char keptFrom[16];
  std::snprintf(keptFrom, sizeof keptFrom, "%04d%02d%02d", first.year, first.month, first.day);
  const std::string folder = RunsFolder(workFolder);
  for (const std::string& name : RecordNames(workFolder)) {
    if (name.compare(0, 8, keptFrom) >= 0) break;
    if (auto wide = SjisToWide(folder + name)) RemoveFile(*wide);
  }
}
