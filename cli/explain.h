#pragma once
// `nelvarin-cli explain FILE`: reads FILE as a converter text the way the
// processing does and prints the record it yields, one field a line, and the
// verdict of the check that the processing makes before it writes a row
// (report/value_check.h).

#include <ostream>
#include <string>

#include "cli/cli_text.h"
#include "report/measure_info.h"

// file is the path as the command line gives it (UTF-8). Returns the exit
// code: 0 when the file was read and its values pass the check, 1 when it
// cannot be opened or a value fails the check (the record is printed, then
// "check<TAB>fail", and the reason goes to err).
int RunExplain(const std::string& file, std::ostream& out, std::ostream& err, const CliText& say = CliText());

// Every field as "name<TAB>value<LF>" in the record's order, texts in UTF-8;
// a text that is not valid code page 932 shows its bytes from 0x80 up as \xNN.
void PrintMeasureInfo(const MeasureInfo& info, std::ostream& out);

// The record of the converter text at textPath (code page 932) and the
// check's verdict after it; the exit code. shownPath names the file in a
// message.
int ExplainText(const std::string& textPath, const std::string& shownPath, std::ostream& out, std::ostream& err,
                const CliText& say);

// explain for a report PDF: the converter runs on a copy in a temporary
// folder, so nothing is ever written beside the user's file. Exit code 1 when
// the PDF cannot be copied, the converter gives no text or a text of blanks
// only (a PDF that holds no text: refused as the processing refuses it, with
// no record), or a value fails the check.
int RunExplainPdf(const std::string& file, std::ostream& out, std::ostream& err, const CliText& say = CliText());
