#include "process/plan_executor.h"

#include <charconv>
#include <map>
#include <cstdio>
#include <optional>

#include "output/result_csv.h"
#include "platform/file_append.h"
#include "platform/file_edit.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "process/unique_copy.h"

namespace {

// Whether bytes end, from offset on, in a torn write of row: a beginning of
// the row, the rest of the write zeroes or not there (what a power cut leaves
// of a write whose sync never returned).
bool TornRowAt(const std::string& bytes, int64_t offset, const std::string& row) {
  if (offset < 0 || static_cast<size_t>(offset) >= bytes.size()) return false;
  const std::string_view tail = std::string_view(bytes).substr(static_cast<size_t>(offset));
  if (tail.size() > row.size()) return false;
  size_t same = 0;
  while (same < tail.size() && tail[same] == row[same]) ++same;
  return tail.find_first_not_of('\0', same) == std::string_view::npos && tail != std::string_view(row);
}

namespace k = journal_key;

std::optional<std::u16string> Wide(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  if (!wide || wide->empty()) return std::nullopt;
  return wide;
}

template <typename T>
bool ReadNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

std::vector<std::string_view> Fields(std::string_view value) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    const size_t nl = value.find('\n', at);
    fields.push_back(value.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) return fields;
    at = nl + 1;
  }
}


bool Holds(const std::string& path, const FileId& id, int64_t size) {
  auto wide = Wide(path);
  FileId there;
  int64_t thereSize = 0, time = 0;
  return wide && FileIdOf(*wide, there) && there == id && FileSizeAndTime(*wide, thereSize, time) &&
         thereSize == size;
}

class Executor {
 public:
  Executor(const ReportPlan& plan, const PlanProgress& progress, PlanNotes& notes, bool recovering,
           AppendSeam* seam)
      : m_plan(plan), m_progress(progress), m_notes(notes), m_recovering(recovering), m_seam(seam) {}

  PlanOutcome Run() {
    PlanOutcome outcome;
    const size_t n = m_plan.steps.size();
    outcome.wanted.resize(n);
    outcome.results.resize(n);
    outcome.resultIds.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const PlanStep& step = m_plan.steps[i];
      const int index = static_cast<int>(i);
      FixedText<1024> target;
      if (step.targetOf >= 0) {
        target.Assign(outcome.results[static_cast<size_t>(step.targetOf)]);
        if (target.empty() || ReplaceExtension(target, step.ext.c_str()) != 0)
          return Fail(outcome, index, StepFailure::kNameTooLong);
      } else if (!target.Assign(step.target)) {
        return Fail(outcome, index, StepFailure::kNameTooLong);
      }
      outcome.wanted[i] = target.str();
      StepFailure failure = StepFailure::kNone;
      switch (step.kind) {
        case StepKind::kMove: failure = Move(index, step, target); break;
        case StepKind::kCopy: failure = Copy(index, step, target); break;
        case StepKind::kRemove: failure = Remove(step); break;
        case StepKind::kAppendRow: failure = AppendRow(index, step, target, outcome.why); break;
        case StepKind::kWriteWhole: failure = WriteWhole(index, step, target); break;
      }
      outcome.inputLeft = m_inputLeft;
      if (failure != StepFailure::kNone) return Fail(outcome, index, failure);
      outcome.results[i] = target.str();
      outcome.resultIds[i] = ResultId(index, target);
    }
    outcome.done = true;
    outcome.rowAt = m_rowAt;
    return outcome;
  }

 private:
  static PlanOutcome& Fail(PlanOutcome& outcome, int step, StepFailure failure) {
    outcome.step = step;
    outcome.failure = failure;
    return outcome;
  }

  // The id of what a step placed under name: the claim it noted (the input's
  // id for a move, the staged file's for a copy or a written file).
  FileId ResultId(int index, const FixedText<1024>& name) const {
    if (!StepTakesFreeName(m_plan.steps[static_cast<size_t>(index)].kind)) return FileId{};
    if (m_lastClaimed.count(index) != 0 && m_lastClaimed.at(index).first == name.str())
      return m_lastClaimed.at(index).second;
    if (const PlanProgress::Claim* last = LastClaim(index); last != nullptr && last->name == name.str()) return last->id;
    FileId id;
    auto wide = Wide(name.view());
    if (wide) FileIdOf(*wide, id);
    return id;
  }

  // The name among this step's claims that holds what the step placed, or
  // nothing. Only the last claim can have succeeded (a claim is noted before
  // each attempt, and an attempt that succeeds is the last).
  const PlanProgress::Claim* LastClaim(int step) const {
    const PlanProgress::Claim* last = nullptr;
    for (const PlanProgress::Claim& claim : m_progress.claims) {
      if (claim.step == step) last = &claim;
    }
    return last;
  }

  const PlanProgress::Claim* ProvenClaim(int step, const std::string& inputPath) const {
    const PlanProgress::Claim* last = LastClaim(step);
    if (last == nullptr || last->name == inputPath) return nullptr;
    return Holds(last->name, last->id, last->size) ? last : nullptr;
  }

  // Where the file system has neither no-replace renames nor links, a name is
  // claimed by an empty file that the move then replaces; a kill between the
  // two leaves that empty file under the step's last claimed name. It holds
  // nothing of anyone's, and the step's file (never empty itself) is not
  // there: it goes, so that the step takes its name again.
  void DropEmptyClaim(int step, const std::string& inputPath) const {
    if (!m_recovering) return;
    const PlanProgress::Claim* last = LastClaim(step);
    if (last == nullptr || last->name == inputPath || last->size <= 0) return;
    auto wide = Wide(last->name);
    int64_t size = -1, time = 0;
    if (wide && FileSizeAndTime(*wide, size, time) && size == 0) RemoveFile(*wide);
  }

  void Claim(int step, const FixedText<1024>& name, const FileId& id, int64_t size) {
    m_lastClaimed[step] = {name.str(), id};
    m_notes.Note(k::kClaim, std::to_string(step) + "\n" + name.str() + "\n" + std::to_string(id.volume) + "\n" +
                                std::to_string(id.index) + "\n" + std::to_string(size));
  }

  StepFailure Move(int index, const PlanStep& step, FixedText<1024>& target) {
    if (const PlanProgress::Claim* proven = ProvenClaim(index, step.source)) {
      // The move was made; a name for the input that the link of a file
      // system without no-replace renames left beside it is not removed
      // here: on a system that ignores case it may be the same entry.
      auto source = Wide(step.source);
      if (!source || !PathExists(*source) || !SameFile(*source, *Wide(proven->name))) {
        target.Assign(proven->name);
        return StepFailure::kNone;
      }
    }
    auto source = Wide(step.source);
    if (!source) return StepFailure::kFailed;
    if (m_recovering) {
      // Only the file the plan saw is moved: a new file under the input's
      // name, or an input that another run took, is not this plan's.
      FileProof now;
      if (!ProveFile(step.source, now) || !(now == m_plan.inputProof)) return StepFailure::kInputChanged;
      DropEmptyClaim(index, step.source);
    }
    const FileProof& proof = m_plan.inputProof;
    FixedText<1024> wanted = target;
    const int placed = PlaceUnderFreeName(target, step.duplicateMode, step.duration.c_str(),
                                          [&](const FixedText<1024>& candidate) {
                                            auto wide = Wide(candidate.view());
                                            if (!wide) return -1;
                                            Claim(index, candidate, proof.id, proof.size);
                                            return MoveNoReplace(*source, *wide);
                                          });
    if (placed != 0) {
      target = wanted;
      return PathExists(*source) ? StepFailure::kNamesTaken : StepFailure::kFailed;
    }
    return StepFailure::kNone;
  }

  StepFailure Copy(int index, const PlanStep& step, FixedText<1024>& target) {
    if (const PlanProgress::Claim* proven = ProvenClaim(index, step.source)) {
      target.Assign(proven->name);
      return StepFailure::kNone;
    }
    if (m_recovering && step.source == m_plan.input) {
      // The input copied (a symbolic link's file): only the file the plan saw.
      FileProof now;
      if (!ProveFile(step.source, now) || !(now == m_plan.inputProof)) return StepFailure::kInputChanged;
    }
    DropEmptyClaim(index, step.source);
    auto source = Wide(step.source);
    auto dest = Wide(target.view());
    if (!source || !dest) return StepFailure::kFailed;
    StagedCopy copy;
    if (copy.Stage(*source, *dest) != 0) return StepFailure::kFailed;
    int64_t size = 0, time = 0;
    if (!FileSizeAndTime(*source, size, time)) return StepFailure::kFailed;
    const int placed = PlaceUnderFreeName(target, step.duplicateMode, step.duration.c_str(),
                                          [&](const FixedText<1024>& candidate) {
                                            auto wide = Wide(candidate.view());
                                            if (!wide) return -1;
                                            Claim(index, candidate, copy.Id(), size);
                                            return copy.PlaceAs(*wide);
                                          });
    return placed == 0 ? StepFailure::kNone : StepFailure::kNamesTaken;
  }

  // Only the input is ever removed (a symbolic link the copy step read), and
  // only while it still is the file the plan read, the file it leads to
  // included: a new report that took its name since is no one's to remove.
  StepFailure Remove(const PlanStep& step) {
    auto path = Wide(step.source);
    if (!path || !PathExists(*path)) return StepFailure::kNone;
    FileProof now;
    if (step.source != m_plan.input || !ProveFile(step.source, now) || !(now == m_plan.inputProof)) {
      m_inputLeft = true;
      return StepFailure::kNone;
    }
    // Durably: once the plan is done its record goes, and an input name that
    // a cut brought back would then be taken for a report not yet placed.
    RemoveFileDurably(*path);
    // A file that cannot be removed (held open elsewhere) stays; the report
    // does not fail on it.
    return StepFailure::kNone;
  }

  StepFailure AppendRow(int index, const PlanStep& step, const FixedText<1024>& target, std::string& why) {
    for (const auto& noted : m_progress.rowOffsets) {
      if (noted.first != index) continue;
      // A copy, not the pair's name: a lambda below takes it.
      const int64_t offset = noted.second;
      std::string bytes;
      if (ReadWholeFile(target.str(), bytes) && offset >= 0 && static_cast<size_t>(offset) <= bytes.size() &&
          bytes.compare(static_cast<size_t>(offset), step.bytes.size(), step.bytes) == 0) {
        // Appended before a kill: the run's record keeps where, as for a
        // row appended now, so that an undo takes this row and no twin.
        m_rowAt = offset;
        return StepFailure::kNone;
      }
      if (TornRowAt(bytes, offset, step.bytes)) {
        // A cut came during the append's write: the file ends in what reached
        // the disk of this very row. It goes back to where the row began, as
        // an append that fails leaves it, and the row is appended again.
        const FileEditResult cut = EditLockedFile(target.c_str(), [&](const std::string& now, std::string& out) {
          if (!TornRowAt(now, offset, step.bytes)) return FileEdit::kKeep;
          out = now.substr(0, static_cast<size_t>(offset));
          return FileEdit::kReplace;
        });
        if (cut != FileEditResult::kDone) return StepFailure::kFailed;
      }
    }
    const int appended = AppendSummaryRow(target.c_str(), step.bytes, why, m_seam, [&](int64_t offset) {
      m_notes.Note(k::kAt, std::to_string(index) + "\n" + std::to_string(offset));
      m_rowAt = offset;
    });
    switch (appended) {
      case 0: return StepFailure::kNone;
      case kAppendRefused: return StepFailure::kNotOurs;
      case kAppendBusy: return StepFailure::kBusy;
      default: return StepFailure::kFailed;
    }
  }

  // A new file under the target or a free variation of it, never in place of
  // anything: a result CSV of the user's under the same name stays.
  StepFailure WriteWhole(int index, const PlanStep& step, FixedText<1024>& target) {
    if (const PlanProgress::Claim* proven = ProvenClaim(index, std::string())) {
      target.Assign(proven->name);
      return StepFailure::kNone;
    }
    // A file named like a month's summary is never made.
    if (IsSummaryPath(target.view())) return StepFailure::kFailed;
    DropEmptyClaim(index, std::string());
    auto dest = Wide(target.view());
    if (!dest) return StepFailure::kFailed;
    StagedCopy staged;
    if (staged.StageBytes(step.bytes, *dest) != 0) return StepFailure::kFailed;
    const int64_t size = static_cast<int64_t>(step.bytes.size());
    const int placed = PlaceUnderFreeName(target, step.duplicateMode, step.duration.c_str(),
                                          [&](const FixedText<1024>& candidate) {
                                            if (IsSummaryPath(candidate.view())) return -1;
                                            auto wide = Wide(candidate.view());
                                            if (!wide) return -1;
                                            Claim(index, candidate, staged.Id(), size);
                                            return staged.PlaceAs(*wide);
                                          });
    return placed == 0 ? StepFailure::kNone : StepFailure::kNamesTaken;
  }

  const ReportPlan& m_plan;
  const PlanProgress& m_progress;
  PlanNotes& m_notes;
  bool m_recovering;
  AppendSeam* m_seam;
  int64_t m_rowAt = -1;
  bool m_inputLeft = false;
  std::map<int, std::pair<std::string, FileId>> m_lastClaimed;
};

}  // namespace

bool ParseProgress(const std::vector<std::pair<std::string, std::string>>& lines, PlanProgress& progress) {
  bool afterPlan = false;
  for (const auto& [key, value] : lines) {
    if (key == k::kPlanEnd) {
      afterPlan = true;
      continue;
    }
    if (!afterPlan) continue;
    const std::vector<std::string_view> f = Fields(value);
    if (key == k::kClaim) {
      PlanProgress::Claim claim;
      if (f.size() != 5 || !ReadNumber(f[0], claim.step) || f[1].empty() || !ReadNumber(f[2], claim.id.volume) ||
          !ReadNumber(f[3], claim.id.index) || !ReadNumber(f[4], claim.size))
        return false;
      claim.name = std::string(f[1]);
      progress.claims.push_back(std::move(claim));
    } else if (key == k::kAt) {
      int step = -1;
      int64_t offset = -1;
      if (f.size() != 2 || !ReadNumber(f[0], step) || !ReadNumber(f[1], offset)) return false;
      progress.rowOffsets.emplace_back(step, offset);
    } else {
      return false;
    }
  }
  return true;
}

PlanOutcome ExecutePlan(const ReportPlan& plan, const PlanProgress& progress, PlanNotes& notes, bool recovering,
                        AppendSeam* summarySeam) {
  return Executor(plan, progress, notes, recovering, summarySeam).Run();
}

bool PutBack(const ReportPlan& plan, const PlanOutcome& outcome) {
  bool whole = true;
  const int last = outcome.done ? static_cast<int>(plan.steps.size()) : outcome.step;
  for (int i = last - 1; i >= 0; --i) {
    const PlanStep& step = plan.steps[static_cast<size_t>(i)];
    const std::string& result = outcome.results[static_cast<size_t>(i)];
    if (!StepTakesFreeName(step.kind)) {
      // A row appended or a file removed is not put back: a plan puts them
      // after the steps that can fail for want of a name.
      whole = false;
      continue;
    }
    auto wide = Wide(result);
    FileId there;
    // Only the very file the step placed.
    if (!wide || !FileIdOf(*wide, there) || !(there == outcome.resultIds[static_cast<size_t>(i)])) {
      whole = false;
      continue;
    }
    if (step.kind == StepKind::kMove) {
      auto input = Wide(plan.input);
      if (!input || MoveNoReplace(*wide, *input) != 0) whole = false;
    } else if (RemoveFile(*wide) != 0) {
      whole = false;
    }
  }
  return whole;
}
