#pragma once
// `nelvarin-cli report FOLDER [--month=YYYYMM] [-o FILE.html]`: the month's
// page of a folder of processed reports (output/month_page.h).

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/cli_text.h"

struct ReportOptions {
  std::string folder;
  int month = 0;                      // yyyymm; 0 for the latest month with a summary
  std::optional<std::string> output;  // default: the folder's "_yyyymm_report.html"
};

// true when text is a month as yyyymm (six digits, month 01 to 12).
bool IsMonthText(const std::string& text);

// Exit status: 0 when the page was written; 1 when it could not be, or the
// folder has no summary or the month no rows (then nothing is written); 2
// when the folder cannot be read.
int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err, const CliText& say);
