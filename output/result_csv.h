#pragma once
// Result rows as CSV: per-report files and the monthly summary.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/result_columns.h"
#include "platform/file_append.h"
#include "report/measure_info.h"

// One column of the per-report CSVs and the summaries: its heading and how
// its value is written from a report.
struct ResultColumn {
  struct Source {
    const MeasureInfo& info;
    std::string_view temperature;  // the sensor's, as the caller has it
  };
  std::u16string heading;
  // The column's text, before AppendField's quoting; which is the nuclide
  // (NuclideIndex) or the searched peak the column is of.
  std::string (*value)(const Source& source, size_t which) = nullptr;
  size_t which = 0;
};

// The columns in their order (output/result_columns.h names the places).
const std::vector<ResultColumn>& ResultColumns();

// One row of the columns above, line end included. A value holding a comma
// or a double quote is quoted as RFC 4180 has it; every other value is
// written as it is.
std::string BuildResultRow(const MeasureInfo& info, const char* temperature);

// Appends a row built by BuildResultRow; a new or empty file gets the heading
// in the same write. All or nothing: 0 when the row is on disk, -1 when it
// could not be written whole and the file was left as it was. seam: tests
// inject a full disk or a file that cannot be opened. beforeWrite is told,
// just before the write, the offset at which the row will stand.
int AppendResultRow(const char* csvPath, std::string_view row, AppendSeam* seam = nullptr,
                    const std::function<void(int64_t)>& beforeWrite = {});

// Appends a row to a month's summary, as AppendResultRow, only when the file
// is one this program writes: code page 932 without a byte order mark, our
// heading, a last row of its columns. A last row without its CR LF gets it in
// the same write. Results as AppendAllOrNothing: kAppendRefused with
// whyNotOurs saying why (in English), kAppendBusy for a lock held elsewhere.
int AppendSummaryRow(const char* csvPath, std::string_view row, std::string& whyNotOurs, AppendSeam* seam = nullptr,
                     const std::function<void(int64_t)>& beforeWrite = {});

// Whether a row may be appended to the summary at csvPath as it stands now
// (missing, empty, or of this program's form, as AppendSummaryRow judges
// it); whyNotOurs says why not (English). Read without waiting for any lock
// and never opening a pipe or a device: a report checks this before it
// changes anything.
bool SummaryMayTakeARow(const char* csvPath, std::string& whyNotOurs);

// A per-report CSV holding row alone: the heading, then the row.
std::string WholeResultCsv(std::string_view row);


// A text with a unit letter (k, m, g, t in either case) at its end written as
// the whole number it stands for; multiplier receives the factor (1 when none).
std::string ExpandUnitSuffix(std::string_view text, int64_t* multiplier);

// The heading line of the per-report and summary CSVs in code page 932,
// without its line end.
const std::string& ResultCsvHeading();

// Whether line is the heading of a CSV of ours: this version's, or a later
// version's that adds columns at its end.
bool IsResultCsvHeading(std::string_view line);

// What a new CSV begins with: the heading and the separator line, line ends
// included.
const std::string& ResultCsvHeadingLines();

// folder + "_yyyymm_summary.csv", or empty when it would not fit 1023 bytes.
std::string SummaryCSVPath(const char* folder, int32_t date);

// true when the last part of path names a month's summary ("_yyyymm_summary.csv",
// letters in either case, as the file system may treat them alike).
bool IsSummaryPath(std::string_view path);
