#pragma once
// The parser's line extractors, open to the tests only. Each works on one
// line already freed of its line end, writes only its own fields, and returns
// 0 when the line had the expected form and -1 when not.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "report/measure_info.h"

namespace report_parser_detail {

// Longest piece of a line that one read delivers, the LF included.
constexpr size_t kPieceBytes = 1022;

// Delivers a code page 932 text file piece by piece as a text-mode read of
// at most kPieceBytes bytes does: a CR LF pair reads as one LF, and a piece
// ends after an LF or when it is full.
class PieceReader {
 public:
  explicit PieceReader(std::FILE* file) : m_file(file) {}

  // Fills piece (NUL-terminated) with the next piece; false at the end of the
  // file or on a read error (see failed()).
  bool Next(char (&piece)[kPieceBytes + 1], size_t& length);
  bool failed() const { return m_failed; }

 private:
  int Get();
  void Unget(int c) { m_pushed = c; }

  std::FILE* m_file;
  unsigned char m_buf[64 * 1024];
  size_t m_pos = 0;
  size_t m_len = 0;
  int m_pushed = -1;
  bool m_failed = false;
};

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
