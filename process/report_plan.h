#pragma once
// What a report does to files, written down once before the first file
// changes: a list of steps, each with a postcondition that can be checked on
// disk. The first run and the recovery after a kill carry the same plan out
// with the same executor (plan_executor.h).
//
// A plan is stored as lines "key=hex value" (ToRecord) and read back whole or
// not at all (ParsePlan): a record left by a kill, by another version or by a
// damaged disk is refused, never used in part.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "process/modes.h"

// What proves that a file is the one a plan saw: its id, size, modification
// time and a fingerprint of its bytes; for a symbolic link, the link's id and
// the id of the file it leads to (reached), whose bytes the rest describe.
struct FileProof {
  FileId id;
  FileId reached;
  int64_t size = -1;
  int64_t time = 0;
  uint64_t fingerprint = 0;
  bool operator==(const FileProof& other) const = default;
};

// The proof of the file at path (code page 932); false when it cannot be read
// or is no regular file (a pipe, a device, a folder: never waited on).
bool ProveFile(std::string_view path, FileProof& proof);

// A fingerprint of bytes (not a cryptographic hash: it tells a file from
// another file, not from a forgery).
uint64_t Fingerprint(std::string_view bytes);

enum class StepKind : uint8_t {
  kMove = 1,        // source moved to target (or a free variation of it), never replacing
  kRemove = 2,      // source removed; done when nothing stands there
  kCopy = 3,        // source copied to target (or a free variation), never replacing
  kAppendRow = 4,   // bytes appended to target, a result CSV; done when they stand where the append put them
  kWriteWhole = 5,  // bytes placed as a new file under target (or a free variation), never replacing
};

struct PlanStep {
  StepKind kind = StepKind::kRemove;
  std::string source;  // kMove, kCopy, kRemove (code page 932)
  // The wanted name; or, with targetOf set, the name that step targetOf
  // produced with its extension replaced by ext.
  std::string target;
  int targetOf = -1;
  std::string ext;
  DuplicateMode duplicateMode = DuplicateMode::kBranchNumber;  // kMove, kCopy, kWriteWhole: how a taken name is varied
  std::string duration;
  std::string bytes;  // kAppendRow: the row; kWriteWhole: the whole content
};

// A plan names its folders (code page 932, ending with the separator, as the
// system resolved them when the plan was written): every file it changes
// lies directly in the report folder, the files it only reads there or in
// the spectrum folder, and it belongs to the program of that work folder.
struct ReportPlan {
  std::string input;  // the report PDF (code page 932)
  FileProof inputProof;
  std::string reportFolder;
  std::string spectrumFolder;  // empty without pairing
  std::string workFolder;
  std::vector<PlanStep> steps;
};

// Whether a step varies a taken name (kMove, kCopy, kWriteWhole).
inline bool StepTakesFreeName(StepKind kind) {
  return kind == StepKind::kMove || kind == StepKind::kCopy || kind == StepKind::kWriteWhole;
}

// A duplicate mode as the record stores it, and back: 0 branch numbers, 1 the
// duration. Any other number is no mode of any version: false.
int DuplicateModeRecordNumber(DuplicateMode mode);
bool DuplicateModeFromRecordNumber(int number, DuplicateMode& mode);

// The plan as record lines ("key=hex\n" each).
std::string PlanRecordLines(const ReportPlan& plan);

// The lines of a record, decoded. false (lines partly filled) on anything
// but whole lines "key=hex" with keys of lower-case letters and '-'.
bool ParseRecordLines(std::string_view text, std::vector<std::pair<std::string, std::string>>& lines);

// A plan from its decoded lines, from the key kPlanBegin to kPlanEnd; false
// when anything is missing, unknown or out of order.
bool ParsePlan(const std::vector<std::pair<std::string, std::string>>& lines, ReportPlan& plan);

// The keys of the journal's records, named once.
namespace journal_key {
inline constexpr std::string_view kInput = "input";      // the report PDF, at the record's start
inline constexpr std::string_view kUserText = "usertxt";  // a text of the user's set aside
inline constexpr std::string_view kUserTextBack = "usertxt-back";
inline constexpr std::string_view kConverter = "converter";  // the converter is about to run
// The watch is about to move the report from the inbox (watch-inbox) into
// this archive folder; the file's id (volume:index) finds it there under
// whatever free name it took. Every record of the report carries these lines
// until the report is finished with.
inline constexpr std::string_view kWatchInbox = "watch-inbox";
inline constexpr std::string_view kWatchArchive = "watch-archive";
inline constexpr std::string_view kWatchFile = "watch-file";
// The run's record (run_record.h) that the report's entry goes to, also
// when the next start completes the plan: noted with the plan, in its write.
inline constexpr std::string_view kRunRecord = "run-record";
inline constexpr std::string_view kPlanBegin = "plan";
inline constexpr std::string_view kPlanEnd = "plan-end";
inline constexpr std::string_view kSize = "size";
inline constexpr std::string_view kTime = "time";
inline constexpr std::string_view kVolume = "volume";
inline constexpr std::string_view kIndex = "index";
inline constexpr std::string_view kFingerprint = "fingerprint";
inline constexpr std::string_view kReachedVolume = "reached-volume";
inline constexpr std::string_view kReachedIndex = "reached-index";
inline constexpr std::string_view kReportFolder = "report-folder";
inline constexpr std::string_view kSpectrumFolder = "spectrum-folder";
inline constexpr std::string_view kWorkFolder = "work-folder";
inline constexpr std::string_view kStep = "step";  // a step's kind; the step's fields follow
inline constexpr std::string_view kSource = "source";
inline constexpr std::string_view kTarget = "target";
inline constexpr std::string_view kTargetOf = "target-of";
inline constexpr std::string_view kExt = "ext";
inline constexpr std::string_view kDuplicate = "dup";
inline constexpr std::string_view kDuration = "duration";
inline constexpr std::string_view kBytes = "bytes";
// Progress, after the plan: "step\nname\nvolume\nindex\nsize" before a name
// is tried; "step\noffset" before a row is appended; "step\nwhy" when a plan
// is given up.
inline constexpr std::string_view kClaim = "claim";
inline constexpr std::string_view kAt = "at";
}  // namespace journal_key

// Lower-case hex of bytes, and back (false on anything else).
std::string HexText(std::string_view bytes);
bool FromHexText(std::string_view hex, std::string& bytes);
