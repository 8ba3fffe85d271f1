#pragma once
// Result rows as CSV: per-report files and the monthly summary.

#include <cstdint>
#include <string>
#include <string_view>

#include "report/measure_info.h"

// Creates the file with its heading when absent, then appends one row of 52
// columns. A value holding a comma or a double quote is quoted as RFC 4180
// has it; every other value is written as it is. A file that cannot be
// written is left as it is, silently.
void WriteResultCSV(const char* csvPath, const MeasureInfo& info, const char* temperature);

// Appends the seven columns of one nuclide (six commas between them) to row.
void WriteNuclideColumns(std::string& row, const NuclideResult& nuclide);

// A text with a unit letter (k, m, g, t in either case) at its end written as
// the whole number it stands for; multiplier receives the factor (1 when none).
std::string ExpandUnitSuffix(std::string_view text, int64_t* multiplier);

// Appends the row to folder + "_yyyymm_summary.csv".
void WriteSummaryCSV(const char* folder, const MeasureInfo& info, const char* temperature);

// true when the last part of path names a month's summary ("_yyyymm_summary.csv",
// letters in either case, as the file system may treat them alike).
bool IsSummaryPath(std::string_view path);
