#pragma once
// `nelvarin-cli explain FILE`: reads FILE as a converter text the way the
// processing does and prints the record it yields, one field a line.

#include <ostream>
#include <string>

#include "report/measure_info.h"

// file is the path as the command line gives it (UTF-8). Returns the exit
// code: 0 when the file was read, 1 when it cannot be opened.
int RunExplain(const std::string& file, std::ostream& out, std::ostream& err);

// Every field as "name<TAB>value<LF>" in the record's order, texts in UTF-8;
// a text that is not valid code page 932 shows its bytes from 0x80 up as \xNN.
void PrintMeasureInfo(const MeasureInfo& info, std::ostream& out);
