#pragma once
// Carries a plan (report_plan.h) out, step by step, in order. Each step first
// checks its postcondition on disk and is skipped when it holds, so that
// carrying a plan out twice is the same as once: a run killed half-way is
// completed by handing its plan, with the progress its record holds, to this
// same executor.
//
// What proves a step done, never a guess from what a folder shows:
//   kMove       the name this plan claimed holds the input (its id and size),
//               and that name is not the input's own
//   kCopy       the name this plan claimed holds the staged copy (its id, size)
//   kAppendRow  the bytes at the offset noted before the append are the row
//   kWriteWhole the name this plan claimed holds the staged file (its id, size)
//   kRemove     nothing stands under the name (the input is removed only
//               while it is still the file the plan read)
// A move whose input is neither where the plan found it (same id, size, time
// and fingerprint) nor under a claimed name was done by someone else: the
// plan is given up, nothing of another run's is adopted.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "process/report_plan.h"

// What a run noted as it went, after its plan.
struct PlanProgress {
  struct Claim {
    int step = -1;
    std::string name;
    FileId id;
    int64_t size = -1;
  };
  std::vector<Claim> claims;                       // in the order they were noted
  std::vector<std::pair<int, int64_t>> rowOffsets;  // step, offset
};

// The progress lines (kClaim, kAt) among a record's lines. false on a line
// that does not read whole.
bool ParseProgress(const std::vector<std::pair<std::string, std::string>>& lines, PlanProgress& progress);

// Where the executor notes its progress before each step that changes a
// file: the journal's record.
class PlanNotes {
 public:
  virtual ~PlanNotes() = default;
  virtual void Note(std::string_view key, std::string_view value) = 0;
};

enum class StepFailure {
  kNone,
  kNameTooLong,   // a name built from an earlier step's does not fit
  kNamesTaken,    // the name and every variation are taken
  kFailed,        // the file system refused (full disk, no rights, a source gone)
  kInputChanged,  // the input is no longer what the plan saw, nor under a name it claimed
  kNotOurs,       // kAppendRow: the file is not a result CSV of this program's (why says how)
  kBusy,          // kAppendRow: another program held the file's lock past the wait
};

struct PlanOutcome {
  bool done = false;
  int step = -1;  // the step that failed
  StepFailure failure = StepFailure::kNone;
  std::string why;  // kNotOurs: what is wrong with the file (English)
  // Per step: the name it wanted (its target resolved) and the name it
  // produced (kMove, kCopy: the free name taken; otherwise the target).
  std::vector<std::string> wanted;
  std::vector<std::string> results;
  // Per step that takes a free name: the id of the file it placed.
  std::vector<FileId> resultIds;
  // A remove step found another file under the input's name (a new report
  // that took it since) and left it there.
  bool inputLeft = false;
  // kAppendRow: where this run's row begins in the file (-1 when this run
  // did not append it).
  int64_t rowAt = -1;
};

// Seams for the tests of a summary append (full disk and the like); null in
// the program.
class AppendSeam;

// Carries plan out from its first step, proving each step's postcondition
// against progress (empty for a plan that has just been written). recovering:
// the input's proof is checked again before it is moved (a new run's plan saw
// it a moment ago).
PlanOutcome ExecutePlan(const ReportPlan& plan, const PlanProgress& progress, PlanNotes& notes, bool recovering,
                        AppendSeam* summarySeam = nullptr);

// Takes back what the steps before a failed one placed, last first: the
// input moved back to its name, copies and written files removed, each only
// while its name still holds the very file the step placed. true when the
// folder is as it was before the plan.
bool PutBack(const ReportPlan& plan, const PlanOutcome& outcome);
