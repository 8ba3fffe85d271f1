#pragma once
// The ways a report's files are named, as the settings record stores them
// (one byte each, Nelvarin.pref) and as everything after the record sees
// them: the run's settings, the command line's options, the plan in the
// journal. The byte becomes a mode here and nowhere else.

#include <cstdint>

// How a report's PDF is named. The values are the stored byte's.
enum class RenameMode : int8_t {
  kNumber = 0,
  kDateTime = 1,
  kKeep = 2,
  // A stored byte outside the three (no radio button selected): the copy is
  // named like kKeep but still made and shown, as it always has been.
  kNoneSelected = -1,
};

// What is added when the new name is taken.
enum class DuplicateMode : int8_t { kBranchNumber = 0, kDuration = 1 };

// The mode of a stored byte (or the dialog's radio index, which is the same).
constexpr RenameMode RenameModeFromByte(int stored) {
  switch (stored) {
    case 0: return RenameMode::kNumber;
    case 1: return RenameMode::kDateTime;
    case 2: return RenameMode::kKeep;
    default: return RenameMode::kNoneSelected;
  }
}

// Any byte but 0 adds the duration, as the radio group's second button.
constexpr DuplicateMode DuplicateModeFromByte(int stored) {
  return stored != 0 ? DuplicateMode::kDuration : DuplicateMode::kBranchNumber;
}

// What a run does with a report whose measurement already has its row (or
// whose PDF an earlier run produced): ask once (the dialog), leave it
// (process, the watch), or process it again (asked for).
enum class CountedChoice : int8_t { kAsk, kSkip, kAgain };
