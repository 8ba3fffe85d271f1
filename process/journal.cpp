#include "process/journal.h"

#include <cstdio>
#include <map>
#include <optional>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "process/ownership.h"
#include "process/run_record.h"
#include "process/unique_copy.h"
#include "process/log_format.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

namespace {

// "2" in hex: a record of the version before plans is refused, not half understood.
constexpr std::string_view kFirstLine = "nelvarin-journal=32\n";
constexpr std::string_view kRecordExt = ".jrn";
// What a record set aside is renamed with: one that cannot be read (or is of
// an older form, which names no folders), and one whose paths lead outside
// the folders it names.
constexpr std::string_view kUnreadableExt = ".unreadable";
constexpr std::string_view kOutsideExt = ".outside";

std::optional<std::u16string> Wide(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  if (!wide || (wide->empty() && !narrow.empty())) return std::nullopt;
  return wide;
}

std::string JournalFolder(std::string_view workFolder) {
  std::string folder(workFolder);
  folder += "journal";
  folder += kPathSeparator;
  return folder;
}

// Where records are kept: the work folder's journal, and where the work
// folder cannot hold one (read-only, "journal" a file), the user's state
// folder. Recovery looks in both.
std::vector<std::string> JournalFolders(std::string_view workFolder) {
  std::vector<std::string> folders;
  if (!workFolder.empty()) folders.push_back(JournalFolder(workFolder));
  if (auto state = UserStateFolderPath()) {
    auto narrow = Utf16ToCp932(*state);
    if (narrow && !narrow->empty()) {
      // The folder above ours is the platform's and exists; ours may not yet.
      if (auto above = Wide(narrow->substr(0, narrow->rfind(kPathSeparator)))) CreateFolder(*above);
      CreateFolder(*state);
      folders.push_back(JournalFolder(*narrow + kPathSeparator));
    }
  }
  return folders;
}

namespace k = journal_key;

// The whole lines of a record's text: what a cut left of its last write (a
// line without its end, or zeroes where the data never reached the disk)
// goes. Each write is synced before the step it announces, so only the last
// can be torn, and its step never began. Zeroes with a line after them are
// no such tail: left in, they fail the reading.
std::string_view WholeLines(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '\0') --end;
  const size_t lastLine = text.substr(0, end).rfind('\n');
  return text.substr(0, lastLine == std::string_view::npos ? 0 : lastLine + 1);
}

// A parsed record: its lines in order, each key with its decoded value.
struct Record {
  std::vector<std::pair<std::string, std::string>> lines;

  const std::string* Last(std::string_view key) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->first == key) return &it->second;
    }
    return nullptr;
  }
  bool Has(std::string_view key) const { return Last(key) != nullptr; }
  std::string Get(std::string_view key) const {
    const std::string* v = Last(key);
    return v != nullptr ? *v : std::string();
  }
};

// Whether nothing but the plan's own lines follow its start: a plan cut
// short at the record's end, not one that progress notes follow.
bool PlanIsLast(const Record& r) {
  for (auto it = r.lines.rbegin(); it != r.lines.rend(); ++it) {
    if (it->first == k::kPlanBegin) return true;
    if (it->first == k::kClaim || it->first == k::kAt) return false;
  }
  return false;
}

// A record read whole: its first line, its input, and with a plan the plan
// and its progress; false on anything else.
bool ParseRecord(const std::string& bytes, Record& record, ReportPlan& plan, PlanProgress& progress, bool& planned) {
  if (bytes.compare(0, kFirstLine.size(), kFirstLine) != 0) return false;
  if (!ParseRecordLines(WholeLines(std::string_view(bytes).substr(kFirstLine.size())), record.lines)) return false;
  if (record.lines.empty() || record.lines.front().first != k::kInput || record.lines.front().second.empty())
    return false;
  planned = record.Has(k::kPlanBegin);
  if (planned && !record.Has(k::kPlanEnd) && PlanIsLast(record)) {
    // The plan's own write was cut: it was never on disk whole, so no step
    // of it began. The record is one of a report not yet planned.
    while (record.lines.back().first != k::kPlanBegin) record.lines.pop_back();
    record.lines.pop_back();
    planned = false;
  }
  if (!planned) return true;
  // A report the watch moved names its input twice: in the inbox, then in
  // the archive; the plan is for the last.
  return ParsePlan(record.lines, plan) && plan.input == record.Get(k::kInput) && ParseProgress(record.lines, progress);
}

// Notes the recovery's own progress in the record it completes, so that a
// kill during the recovery is completed in turn.
class RecordNotes : public PlanNotes {
 public:
  // end: where the record's whole lines end; a torn tail after them is
  // written over, so that the notes follow the last whole line.
  RecordNotes(FileLock& lock, int64_t end) : m_lock(lock), m_end(end) {}
  void Note(std::string_view key, std::string_view value) override {
    std::string line(key);
    line += '=';
    line += HexText(value);
    line += '\n';
    // On disk before the step it announces, as in the first run.
    if (m_lock.Append(line, m_end) == 0 && m_lock.Sync() == 0) m_end += static_cast<int64_t>(line.size());
  }

 private:
  FileLock& m_lock;
  int64_t m_end;
};

enum class Recovery { kCompleted, kNothingToDo, kGivenUp, kFailed };

Recovery Recover(const ProcessLog& log, std::string_view workFolder, const Record& r, const ReportPlan& plan,
                 const PlanProgress& progress, FileLock& lock, int64_t wholeLength) {
  const std::string input = r.Get(k::kInput);
  RecordNotes notes(lock, wholeLength);
  // What the killed run left half-written under temporary names beside the
  // report goes first (no run holds them: their writer is dead).
  if (auto folder = Wide(std::string(SplitNarrowPath(input).folder))) RemoveStaleTempSiblings(*folder);
  const PlanOutcome outcome = ExecutePlan(plan, progress, notes, true);
  if (outcome.done) {
    // The report's entry in the run's record, which the first run may not
    // have reached: completed here, the report is undoable as if it had.
    const std::string runRecord = r.Get(k::kRunRecord);
    if (!runRecord.empty() && !AddRecoveredReport(workFolder, runRecord, ReportOfPlan(plan, outcome)))
      WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / run record not written : %s", runRecord.c_str());
    std::string named = input;
    if (!plan.steps.empty() && plan.steps.front().kind == StepKind::kMove) named = outcome.results.front();
    WriteLogF(log, 0, "RecoverInterruptedReports() : completed %s -> %s", input.c_str(), named.c_str());
    if (outcome.inputLeft)
      WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / another file under the input's name, left : %s",
                input.c_str());
    return Recovery::kCompleted;
  }
  if (outcome.failure == StepFailure::kInputChanged) {
    // Nothing of this plan was done, and the input is no longer the file it
    // saw: another run took it, or a new file took its name.
    WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / input changed since the run was interrupted, left : %s",
              input.c_str());
    return Recovery::kGivenUp;
  }
  const std::string& wanted = outcome.wanted[static_cast<size_t>(outcome.step)];
  WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / step %d not done : %s, %s", outcome.step + 1,
            input.c_str(), wanted.c_str());
  return Recovery::kFailed;
}

}  // namespace

std::u16string SetAsideMessage(const std::string& asidePath) {
  const std::u16string path = SjisToWide(asidePath).value_or(std::u16string());
  if (asidePath.size() > kOutsideExt.size() &&
      asidePath.compare(asidePath.size() - kOutsideExt.size(), kOutsideExt.size(), kOutsideExt) == 0)
    return u"中断された処理の記録が、その処理のフォルダの外を指しているため、何も行わずに残しました。\n" + path;
  return u"中断された処理の記録を読めないため、使わずに残しました。\n" + path;
}

JournalRecordFile::~JournalRecordFile() { Remove(); }

void JournalRecordFile::Remove() {
  if (m_lock.Held()) {
    RemoveFile(m_path);
    m_lock.Unlock();
  }
}

bool JournalRecordFile::OpenEmpty(std::string_view workFolder) {
  if (m_lock.Held() && workFolder == m_workFolder && (m_length == 0 || m_lock.Empty() == 0)) {
    m_length = 0;
    return true;
  }
  Remove();
  m_length = 0;
  if (workFolder.empty()) return false;
  for (const std::string& folder : JournalFolders(workFolder)) {
    auto folderWide = Wide(folder);
    if (!folderWide) continue;
    // The state folder's "nelvarin" may be missing too.
    if (auto parent = Wide(folder.substr(0, folder.size() - 1 - std::string_view("journal").size())))
      CreateFolder(*parent);
    CreateFolder(*folderWide);
    auto path = Wide(folder + RandomNamePart() + std::string(kRecordExt));
    if (!path || m_lock.Lock(*path, true) != FileLockResult::kLocked) continue;
    // The record's name, and the journal folder's own, reach the disk before
    // anything is noted in it: a plan synced into a file whose name a cut
    // takes away would be lost with its report half placed. Best effort, as
    // every folder sync: some file systems cannot sync a folder.
    SyncNameOf(*path);
    SyncNameOf(*folderWide);
    m_path = *path;
    m_workFolder = workFolder;
    return true;
  }
  return false;
}

std::string JournalRecordFile::Folder() const {
  if (!m_lock.Held()) return std::string();
  auto narrow = Utf16ToCp932(m_path);
  if (!narrow) return std::string();
  const size_t end = narrow->find_last_of(kPathSeparator);
  return end == std::string::npos ? std::string() : narrow->substr(0, end + 1);
}

int JournalRecordFile::Append(std::string_view bytes, bool sync) {
  if (m_lock.Append(bytes, m_length) != 0) return -1;
  if (sync && m_lock.Sync() != 0) return -1;
  m_length += static_cast<int64_t>(bytes.size());
  return 0;
}

void JournalRecordFile::Empty() {
  // A file that cannot be emptied would be taken for an unfinished report.
  if (m_lock.Held() && m_lock.Empty() != 0) Remove();
  m_length = 0;
}

ReportJournal::~ReportJournal() {
  // The report returned: whatever its outcome, there is nothing to complete.
  // A file of its own goes with m_own. A report the watch moved keeps its
  // record until the watch has told its outcome (JournalRecordFile::Carry).
  if (m_file != nullptr && m_file != &m_own && m_file->carried().empty()) m_file->Empty();
}

bool ReportJournal::Begin(std::string_view workFolder, std::string_view inputPath, JournalRecordFile* shared) {
  JournalRecordFile* file = shared != nullptr ? shared : &m_own;
  if (!file->carried().empty() && file->Held()) {
    // The record that the watch began before its move goes on: emptied and
    // begun afresh, a kill in between would leave nothing that finds the
    // report in the archive.
    if (file->Append(std::string(k::kInput) + "=" + HexText(inputPath) + "\n") != 0) return false;
    m_file = file;
    return true;
  }
  if (!file->OpenEmpty(workFolder)) return false;
  std::string head(kFirstLine);
  head += std::string(k::kInput) + "=" + HexText(inputPath) + "\n";
  head += file->carried();
  // On disk before the report is read: a later note's sync would keep it
  // anyway, and a torn head then can only be the last write.
  if (file->Append(head, true) != 0) {
    file->Empty();
    return false;
  }
  m_file = file;
  return true;
}

void ReportJournal::Note(std::initializer_list<std::pair<std::string_view, std::string_view>> lines) {
  if (!Active()) return;
  std::string text;
  for (const auto& [key, value] : lines) {
    text += key;
    text += '=';
    text += HexText(value);
    text += '\n';
  }
  // Each note is on disk before the step it announces: the step's result may
  // reach the disk before a note left to the system would, and a claim or a
  // row's offset that a cut takes away leaves the recovery nothing to prove
  // the step by. So a torn note can only be the last one, whose step never
  // began.
  m_file->Append(text, true);
}

bool ReportJournal::WritePlan(const ReportPlan& plan, std::string_view runRecord) {
  std::string lines;
  if (!runRecord.empty()) lines = std::string(k::kRunRecord) + "=" + HexText(runRecord) + "\n";
  lines += PlanRecordLines(plan);
  return Active() && m_file->Append(lines, true) == 0;
}

namespace {

std::string FileIdText(const FileId& id) { return std::to_string(id.volume) + ":" + std::to_string(id.index); }

// Where a report the watch was moving lies now: still in the inbox (empty),
// or in the archive under its name or a branch name of it, known by its id.
std::string WhereTheWatchMoved(const Record& r) {
  const std::string inbox = r.Get(k::kWatchInbox);
  const std::string id = r.Get(k::kWatchFile);
  FileId seen;
  auto inboxWide = Wide(inbox);
  if (inboxWide && FileIdOf(*inboxWide, seen) && FileIdText(seen) == id) return std::string();
  const NarrowPathParts parts = SplitNarrowPath(inbox);
  for (int n = 0; n <= kLastBranchNumber; ++n) {
    std::string candidate = r.Get(k::kWatchArchive);
    candidate += parts.name;
    if (n > 0) candidate += "_" + std::to_string(n);
    candidate += parts.ext;
    auto wide = Wide(candidate);
    if (wide && FileIdOf(*wide, seen) && FileIdText(seen) == id) return candidate;
  }
  return std::string();
}

// The keys a record of this version carries before its plan: a record
// without a plan that holds any other was written by an older version, which
// named no folders; nothing of it is done.
bool OnlyKeysBeforeAPlan(const Record& r) {
  for (const auto& [key, value] : r.lines) {
    if (key != k::kInput && key != k::kWatchInbox && key != k::kWatchArchive && key != k::kWatchFile &&
        key != k::kRunRecord)
      return false;
  }
  return true;
}

// Renames the record at path with ext, so that no start takes it again, and
// names it.
void SetAside(const ProcessLog& log, const std::string& path, std::string_view ext, const std::string& why,
              RecoveryOutcome& outcome) {
  auto wide = Wide(path);
  const std::string aside = path + std::string(ext);
  auto asideWide = Wide(aside);
  if (wide && asideWide && MoveReplacing(*wide, *asideWide) == 0) {
    WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / %s, record set aside : %s", why.c_str(), aside.c_str());
    outcome.setAside.push_back(aside);
  }
}

void RecoverFolder(const ProcessLog& log, const std::string& folder, std::string_view workFolder,
                   RecoveryOutcome& outcome) {
  std::vector<DirEntry> entries;
  if (ListFolder(folder.c_str(), entries) != 0) return;
  std::vector<std::pair<std::string, Record>> watchMoves;
  for (const DirEntry& entry : entries) {
    if (entry.isFolder) continue;
    auto name = Utf16ToCp932(entry.name);
    if (!name || name->size() <= kRecordExt.size() ||
        name->compare(name->size() - kRecordExt.size(), kRecordExt.size(), kRecordExt) != 0)
      continue;
    const std::string path = folder + *name;
    auto wide = Wide(path);
    if (!wide) continue;
    // A record is a regular file: anything else under its name (a pipe) is
    // never opened, so that no start waits on it.
    if (EntryKindOf(*wide) != EntryKind::kRegular) {
      SetAside(log, path, kUnreadableExt, "not a regular file", outcome);
      continue;
    }
    FileLock lock;
    // A record that a running report holds is its own business.
    if (lock.Lock(*wide, false) != FileLockResult::kLocked) continue;
    std::string bytes;
    Record record;
    ReportPlan plan;
    PlanProgress progress;
    bool planned = false;
    const bool read = ReadWholeFile(std::string(path), bytes);
    // Nothing whole after the version line: cut before the head's sync
    // returned, when nothing had been done for the report.
    const bool nothingNoted = WholeLines(bytes).empty() || WholeLines(bytes) == kFirstLine;
    if (!read || nothingNoted || !ParseRecord(bytes, record, plan, progress, planned)) {
      if (nothingNoted) {
        // Killed before its first line: nothing was done for this report.
        RemoveFile(*wide);
        continue;
      }
      SetAside(log, path, kUnreadableExt, "unreadable", outcome);
      continue;
    }
    if (!planned && !OnlyKeysBeforeAPlan(record)) {
      SetAside(log, path, kUnreadableExt, "of an older form, without a plan", outcome);
      continue;
    }
    if (!planned && record.Has(k::kWatchArchive)) {
      // Looked at once every plan is complete: a plan may have moved it on.
      watchMoves.push_back({path, record});
      continue;
    }
    if (!planned) {
      // Killed before the report was read: nothing was written yet. The
      // input is still there and is processed by the next run given it.
      RemoveFile(*wide);
      continue;
    }
    std::string why;
    const Confinement confinement = CheckPlanConfinement(plan, progress, workFolder, why);
    if (confinement == Confinement::kOtherWorkFolder) {
      // Left for the program whose plan it is.
      WriteLogF(log, 0, "RecoverInterruptedReports() : %s, left : %s", why.c_str(), path.c_str());
      continue;
    }
    if (confinement == Confinement::kOutside) {
      lock.Unlock();
      SetAside(log, path, kOutsideExt, why, outcome);
      continue;
    }
    const Recovery result =
        Recover(log, workFolder, record, plan, progress, lock, static_cast<int64_t>(WholeLines(bytes).size()));
    if (result == Recovery::kCompleted) outcome.recovered.push_back(record.Get(k::kInput));
    if (result == Recovery::kGivenUp) outcome.givenUp.push_back(record.Get(k::kInput));
    // A recovery that failed (a full disk, say) is tried again at the next start.
    if (result != Recovery::kFailed) RemoveFile(*wide);
  }
  for (const auto& [path, record] : watchMoves) {
    auto wide = Wide(path);
    FileLock lock;
    if (!wide || lock.Lock(*wide, false) != FileLockResult::kLocked) continue;
    const std::string archived = WhereTheWatchMoved(record);
    if (archived.empty()) {
      // Never moved (or moved on by its plan): nothing waits.
      RemoveFile(*wide);
      continue;
    }
    WriteLogF(log, 0, "RecoverInterruptedReports() : moved into the archive by a watch, waits for it : %s",
              archived.c_str());
    outcome.stranded.push_back({path, archived});
  }
}

}  // namespace


RecoveryOutcome RecoverInterruptedReports(const ProcessLog& log, std::string_view workFolder) {
  RecoveryOutcome outcome;
  if (workFolder.empty()) return outcome;
  for (const std::string& folder : JournalFolders(workFolder)) RecoverFolder(log, folder, workFolder, outcome);
  return outcome;
}

RecoveryOutcome RecoverAbandonedRecords(const ProcessLog& log, const JournalRecordFile& file) {
  RecoveryOutcome outcome;
  const std::string folder = file.Folder();
  // The batch's own record is held by this program: the look passes it by.
  if (!folder.empty()) RecoverFolder(log, folder, file.WorkFolder(), outcome);
  return outcome;
}

bool NoteWatchMove(JournalRecordFile& file, std::string_view workFolder, std::string_view inboxPath,
                   std::string_view archiveFolder) {
  auto inboxWide = Wide(inboxPath);
  FileId id;
  if (!inboxWide || !FileIdOf(*inboxWide, id) || !file.OpenEmpty(workFolder)) return false;
  std::string carried;
  for (const auto& [key, value] : {std::pair<std::string_view, std::string>{k::kWatchInbox, std::string(inboxPath)},
                                   {k::kWatchArchive, std::string(archiveFolder)},
                                   {k::kWatchFile, FileIdText(id)}}) {
    carried += key;
    carried += '=';
    carried += HexText(value);
    carried += '\n';
  }
  const std::string lines = std::string(kFirstLine) + std::string(k::kInput) + "=" + HexText(inboxPath) + "\n" + carried;
  if (file.Append(lines, true) != 0) {
    file.Empty();
    return false;
  }
  file.Carry(carried);
  return true;
}

void ForgetStranded(const StrandedReport& report) {
  if (auto wide = Wide(report.record)) RemoveFile(*wide);
}
