#pragma once
// `nelvarin-cli explain FILE`: reads FILE as a converter text the way the
// processing does and prints the record it yields, one field a line.

#include <ostream>
#include <string>

#include "cli/cli_text.h"
#include "report/measure_info.h"

// file is the path as the command line gives it (UTF-8). Returns the exit
// code: 0 when the file was read, 1 when it cannot be opened.
int RunExplain(const std::string& file, std::ostream& out, std::ostream& err, const CliText& say = CliText());

// Every field as "name<TAB>value<LF>" in the record's order, texts in UTF-8;
// a text that is not valid code page 932 shows its bytes from 0x80 up as \xNN.
void PrintMeasureInfo(const MeasureInfo& info, std::ostream& out);

// true when the path's extension is pdf, in any letter case.
bool LooksLikePdf(const std::string& file);

// explain for a report PDF: the converter runs on a copy in a temporary
// folder, so nothing is ever written beside the user's file. Exit code 1 when
// the PDF cannot be copied or the converter gives no text.
int RunExplainPdf(const std::string& file, std::ostream& out, std::ostream& err, const CliText& say = CliText());
