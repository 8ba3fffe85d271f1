#pragma once
// A month at a glance: one self-contained HTML page (UTF-8, Japanese, no
// scripts, no outside files) built from a folder's summary CSVs, the reports
// beside them and the processing log of the last run. It shows the month's
// rows with links to the renamed PDFs, a chart of the total caesium per kind
// of sample against its reference level, a summary per kind, a box to sign,
// and what needs attention: rows without a spectrum file, rows
// whose date could not be read, PDFs that have no row, the month's runs'
// failures in that folder, and rows or files that could not be read.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A report's failure as a run kept it.
struct FailureNote {
  std::string report;  // the report's path (code page 932)
  std::string words;   // the reason in words (UTF-8)
  std::string detail;  // what tells it from another failure of its reason (UTF-8); may be empty
  int month = 0;       // yyyymm of the run's start
  std::string when;    // the run's start, "2012/04/21 09:00:01"
};

struct MonthPageSettings {
  std::string folder;   // code page 932, ending with the path separator
  int month = 0;        // yyyymm; 0 takes the latest month that has a summary
  // Code page 932: the processing log, and the log of the run before it. The
  // last run is the first of the two that processed a report at all (a
  // dialog opened and closed again leaves an empty log). Empty for none.
  std::string logPath;
  std::string previousLogPath;
  // The folder the page is written to (code page 932, ending with the
  // separator), so that its links to the reports are relative; empty when
  // the page lies beside the reports.
  std::string pageFolder;
  // The station's reference levels (output/reference_levels.h), code page
  // 932; empty or a missing file: the default levels.
  std::string levelsPath;
  // The reports that failed, as the runs kept them in their records (the
  // caller reads the records: process/run_record.h); the page lists those of
  // its folder from runs of its month or later (a report is processed in its
  // month or after it). The log is never read for them.
  std::vector<FailureNote> failures;
};

struct MonthPage {
  std::string html;
  int month = 0;           // the month shown; 0 when the folder has no summary
  int rowCount = 0;        // rows in the month's table
  int attentionCount = 0;  // entries in the attention list
};

// 0 and the page; -1 when the folder cannot be listed (then page is untouched).
int BuildMonthPage(const MonthPageSettings& settings, MonthPage& page);

// The months (yyyymm, ascending, each once) that the folder (code page 932,
// ending with the separator) has a summary of; the summary of rows without a
// date is no month. 0, or -1 when the folder cannot be listed.
int ListSummaryMonths(const std::string& cp932Folder, std::vector<int>& months);

// The page's name beside the month's summary: "_yyyymm_report.html".
std::string MonthPageFileName(int month);

// Writes the page to cp932Path: 0 when written, -1 when not. With createNew
// the file must not exist yet: kMonthPageExists when it does, and it is left
// alone. Without, what was there is replaced.
constexpr int kMonthPageExists = 1;
int WriteMonthPage(const char* cp932Path, const std::string& html, bool createNew = false);

// One line of a CSV split into its fields. Quoted fields (RFC 4180) may hold
// commas and doubled quotes; an unquoted field is taken as it stands, quotes
// included, as older rows were written. false when a quote is left open or
// text follows a closing quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields);

// The text escaped for HTML content and attribute values.
std::string HtmlEscape(std::string_view utf8);
