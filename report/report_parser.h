#pragma once
// Reads the converter's code page 932 text of one analysis report into a
// MeasureInfo, by keywords at the start of lines.

#include "report/measure_info.h"

// 0 when the file was read (whatever it held), -1 when it cannot be opened;
// info is cleared first in both cases. keywordLines, when given, receives how
// many lines began with one of the report's keywords (0: not a report).
int GetPdfTxtMeasureInfo(const char* textPath, MeasureInfo& info, int* keywordLines = nullptr);
