#pragma once
// Finds the spectrum file whose head carries a report's date, time and duration.

#include <cstdint>
#include <string_view>

#include "text/fixed_text.h"

// folderPath ends with the path separator. 1 and both outputs written when a
// matching file was found, 0 otherwise (outputs untouched).
int FindATSFile(const char* folderPath, int32_t date, int32_t time, int32_t duration,
                FixedText<1024>& pathFound, FixedText<1024>& temperature);

// A spectrum file's name: not hidden, and an extension that begins with
// ".ats" in any letter case (".atsx" too; what follows the fourth character
// is not looked at).
bool IsSpectrumFileName(std::u16string_view name);
