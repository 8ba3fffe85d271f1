#pragma once
// Copies to a new name without ever overwriting: on a taken name, a branch
// number or the measuring duration is added.

#include <functional>
#include <string>

#include "text/fixed_text.h"

#include "platform/file_ops.h"
#include "process/modes.h"

// The last branch number a taken name gets: name_1 ... name_99.
inline constexpr int kLastBranchNumber = 99;

// Told, before each attempt, which staged copy (its id) is about to take which
// name: a journal keeps it so that a run killed in between can prove whether
// the name holds the copy.
using CopyObserver = std::function<void(const StagedCopy& copy, const FixedText<1024>& candidate)>;

// One attempt to put something under a candidate name without replacing
// anything: 0 when the name now holds it, non-zero when it is taken or fails.
using NameAttempt = std::function<int(const FixedText<1024>& candidate)>;

// 0 and dest holding the path actually written; -1 (dest unchanged, nothing
// written) when no free name could be written. kBranchNumber: branch
// numbers; kDuration: the duration suffix first.
// The data is written once, to a temporary sibling, and a name is only ever
// given to a whole copy.
int CopyFile2(const char* src, FixedText<1024>& dest, DuplicateMode duplicateMode, const char* durationSec,
              const CopyObserver& observer = {});
int CopyWithBranchNumber(const char* src, FixedText<1024>& dest, const CopyObserver& observer = {});
int CopyWithTimeSuffix(const char* src, FixedText<1024>& dest, const char* durationSec,
                       const CopyObserver& observer = {});

// The name search of CopyFile2 for any way of placing a file: attempt is tried
// with dest, then with its variations in the order of duplicateMode, until one
// succeeds (0, dest holding that name) or all fail (-1, dest unchanged).
int PlaceUnderFreeName(FixedText<1024>& dest, DuplicateMode duplicateMode, const char* durationSec,
                       const NameAttempt& attempt);

// Replaces the path's last extension by ext (given without the dot), or adds
// one. 0 on success; -1, path unchanged, when the result would not fit or the
// path does not convert.
int ReplaceExtension(FixedText<1024>& path, const char* ext);
