#pragma once
// Copies to a new name without ever overwriting: on a taken name, a branch
// number or the measuring duration is added.

#include "report/fixed_text.h"

// 0 and dest holding the path actually written; -1 (dest unchanged, nothing
// written) when no free name could be written. duplicateMode 0: branch
// numbers; any other value: the duration suffix first.
int CopyFile2(const char* src, FixedText<1024>& dest, int duplicateMode, const char* durationSec);
int CopyWithBranchNumber(const char* src, FixedText<1024>& dest);
int CopyWithTimeSuffix(const char* src, FixedText<1024>& dest, const char* durationSec);

// Replaces the path's last extension by ext (given without the dot), or adds
// one. 0 on success; -1, path unchanged, when the result would not fit or the
// path does not convert.
int ReplaceExtension(FixedText<1024>& path, const char* ext);
