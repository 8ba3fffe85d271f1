#pragma once
// The parser's line extractors, open to the tests only. Each works on one
// line already freed of its line end, writes only its own fields, and returns
// 0 when the line had the expected form and -1 when not.

#include <cstdint>
#include <string_view>

#include "report/measure_info.h"

namespace report_parser_detail {

// Longest piece of a line that one read delivers, the LF included.
constexpr size_t kPieceBytes = 1022;

// The line as the parser sees it: up to its first zero byte, with CR or LF in
// its last two places cut off.
std::string_view CutLineEnd(const char* piece, size_t length);

int ParseDateTime(std::string_view line, int32_t& date, int32_t& time);
int GetMeasureNo(std::string_view line, FixedText<1024>& value);
int GetColonText(std::string_view line, FixedText<1024>& value);
int GetColonWord(std::string_view line, FixedText<1024>& value);
int ParseCesiumTotal(std::string_view line, FixedText<1024>& total, FixedText<1024>& error);
int ParseNuclideRow(std::string_view line, NuclideResult& row);
int GetSpectrumName(std::string_view line, FixedText<256>& name);
// rest: the peak line behind its nine bytes of number.
int GetPeakWord(std::string_view rest, FixedText<256>& peak);

}  // namespace report_parser_detail
