#pragma once
// The names the processing gives a report's PDF: the measurement number or
// "yyyymmdd_hhmmss", and when that is taken a branch number "_1".."_99" or
// the duration "_<seconds>" (with its own branch numbers). A PDF that already
// carries such a name and is processed again moves to the next free variant
// of it, and its row goes into the summary once more.

#include <string_view>

// stem without a branch number ("_1" to "_99") at its end.
std::string_view WithoutBranchNumber(std::string_view stem);

// Whether a report whose file was named inputStem and that got newStem had
// its systematic name already: the two differ only by branch numbers or a
// duration suffix. false when the name did not change.
bool HadSystematicName(std::string_view inputStem, std::string_view newStem);
