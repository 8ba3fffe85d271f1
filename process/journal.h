#pragma once
// The journal of reports in progress, so that a run killed half-way through a
// report is completed by the next start instead of being repeated.
//
// One record per report, in a file of the work folder's "journal" folder
// locked by the run that writes it, and emptied or removed when the report
// returns, whatever its outcome: only a killed run leaves a record. A batch
// keeps one file for all its reports (JournalRecordFile), emptied between
// them: making and removing a file per report costs more than the rest of
// the record. A record is lines "key=hex value" (the keys are named in
// report_plan.h); each write holds whole lines:
//   input                       the report PDF, before anything is done to it
//   usertxt, usertxt-back       where a text file of the user's own was set
//                               aside; put back
//   converter                   the converter is about to run
//   plan ... plan-end           the report's plan, in one write, on disk
//                               before the first file changes
//   claim, at                   the executor's progress (plan_executor.h)
// Every write is synced before the step it announces (the head, each note,
// the plan), so that what a power cut leaves of a record is whole up to its
// last write, and that one, torn or zeroes, is a note whose step never
// began: it is dropped. A record that cannot be read whole otherwise is set
// aside (renamed ".unreadable"), never trusted in part.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "output/process_log.h"
#include "process/plan_executor.h"
#include "process/report_plan.h"
#include "platform/file_lock.h"
#include "text/fixed_text.h"

// A locked record file in the journal folder, made on first use and removed
// when this object goes.
class JournalRecordFile {
 public:
  JournalRecordFile() = default;
  ~JournalRecordFile();
  JournalRecordFile(const JournalRecordFile&) = delete;
  JournalRecordFile& operator=(const JournalRecordFile&) = delete;

  // Makes the file in workFolder (ending with the separator) unless it is
  // already held there; then empties it. false when neither can be done.
  bool OpenEmpty(std::string_view workFolder);
  // sync: on disk before this returns.
  int Append(std::string_view bytes, bool sync = false);
  // Nothing left to complete: the file stays, empty, for the next record.
  void Empty();
  bool Held() const { return m_lock.Held(); }
  // The folder that holds the file (code page 932, ending with the
  // separator); empty while none is held.
  std::string Folder() const;
  // The work folder the file was made for (code page 932).
  const std::string& WorkFolder() const { return m_workFolder; }
  // Record lines that every record begun in this file carries after its
  // input line, until they are set empty again.
  void Carry(std::string lines) { m_carry = std::move(lines); }
  const std::string& carried() const { return m_carry; }

 private:
  void Remove();

  FileLock m_lock;
  std::string m_workFolder;
  std::u16string m_path;
  int64_t m_length = 0;  // what this object has written since it emptied the file
  std::string m_carry;
};

class ReportJournal : public PlanNotes {
 public:
  ReportJournal() = default;
  ~ReportJournal() override;
  ReportJournal(const ReportJournal&) = delete;
  ReportJournal& operator=(const ReportJournal&) = delete;

  // Starts the record of inputPath (code page 932) in workFolder (ending with
  // the separator), in shared when given (a batch's file), else in a file of
  // its own. false when no record can be written; the report then goes on
  // without one.
  bool Begin(std::string_view workFolder, std::string_view inputPath, JournalRecordFile* shared = nullptr);
  void Note(std::string_view key) { Note(key, {}); }
  // Several lines in one write.
  void Note(std::initializer_list<std::pair<std::string_view, std::string_view>> lines);
  void Note(std::string_view key, std::string_view value) override { Note({{key, value}}); }
  // The plan, in one write, on disk when this returns true; with the run's
  // record (its path, code page 932) that the report's entry goes to, so
  // that a recovery that completes the plan makes the report undoable too.
  bool WritePlan(const ReportPlan& plan, std::string_view runRecord = {});
  bool Active() const { return m_file != nullptr && m_file->Held(); }

 private:
  JournalRecordFile m_own;
  JournalRecordFile* m_file = nullptr;
};

// A report that the watch moved into its archive and was killed before it
// read it: the watch takes it at its next start.
struct StrandedReport {
  std::string record;    // the journal record (code page 932), removed once it is taken
  std::string archived;  // where the report lies (code page 932)
};

struct RecoveryOutcome {
  std::vector<std::string> recovered;  // input paths of the reports completed
  std::vector<std::string> givenUp;    // input paths whose plan another run's work or a new file made void
  // Records set aside, where they now lie: ".unreadable" (unreadable, or of
  // an older form), ".outside" (a path that leads outside its folders).
  std::vector<std::string> setAside;
  std::vector<StrandedReport> stranded;  // left in the archive by a killed watch
};

// Completes what killed runs left in workFolder's journal: each plan whose
// paths all lie in the folders it names (ownership.h) is handed to the
// executor that the first run used, with the progress its record holds; a
// plan that leads elsewhere, and a record of an older form without a plan,
// is set aside and nothing of it is done; a record of this version without a
// plan (killed before the report was read) changed nothing and goes.
// Logs one line per completed or given-up report. Records that another
// running instance holds are left to it; a plan that fails (a full disk) is
// tried again at the next start.
RecoveryOutcome RecoverInterruptedReports(const ProcessLog& log, std::string_view workFolder);

// Completes what runs that died since this batch began left beside file in
// its journal folder (the records no running program holds): a report the
// batch is about to place may be one of them, and is then not placed again.
RecoveryOutcome RecoverAbandonedRecords(const ProcessLog& log, const JournalRecordFile& file);

// Before the watch moves inboxPath into archiveFolder (code page 932, ending
// with the separator): a record in file, on disk, from which the next start
// finds the report in the archive should a kill come before its plan. false
// when it cannot be written (the report is then not moved).
bool NoteWatchMove(JournalRecordFile& file, std::string_view workFolder, std::string_view inboxPath,
                   std::string_view archiveFolder);

// The record of a stranded report goes once the watch has taken the report.
void ForgetStranded(const StrandedReport& report);

// The message that names a record set aside (UTF-16).
std::u16string SetAsideMessage(const std::string& asidePath);
