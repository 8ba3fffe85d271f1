#pragma once
// The check of a report's values before anything is done with them: each
// value that goes into a row has the form its column may hold and stands in
// its keyword line as the same characters, a whole token in the line's
// expected shape, and the values every report has are there. A converter
// that split, dropped or invented a character ("測定時間 : 60 0 秒"), a report
// that shows "ND" where a number belongs, a text cut short: all refused, so
// that no row is written from a value that was not read.

#include <string>
#include <string_view>

#include "report/measure_info.h"

enum class ValueFaultKind {
  kNone,
  kLineMissing,  // a line every report has (測定日時, 測定Ｎｏ, 測定時間) is not there
  kUnreadable,   // a line is there, but its value is not in the form its column holds
};

struct ValueFault {
  ValueFaultKind kind = ValueFaultKind::kNone;
  // The line as the report names it ("測定時間", "Cs-137", "サーチドピーク 3"),
  // code page 932.
  std::string line;
  // kUnreadable: the text found where the value belongs (code page 932, at
  // most kFoundBytes, control bytes as '?'); empty when the line holds none.
  std::string found;

  static constexpr size_t kFoundBytes = 80;
  bool ok() const { return kind == ValueFaultKind::kNone; }
};

// text: the converter's whole text (code page 932); info: the record the
// parser read from it (report/report_parser.h). The first fault in the order
// of the text's lines, then the first missing line, then the first value the
// record holds otherwise than the text shows it; kNone when every value was
// read right.
//
// Which lines are optional: a report may lack 試料重量, ｾｼｳﾑ合計, any nuclide
// row, スペクトル解析結果 and the searched peaks; when such a line is there,
// its value is checked like any other. 試料情報 and 試料容器 are free text and
// are not checked.
ValueFault CheckReportValues(std::string_view text, const MeasureInfo& info);
