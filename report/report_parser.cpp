#include "report/report_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "report/report_parser_detail.h"
#include "text/text_utils.h"

namespace report_parser_detail {

std::string_view CutLineEnd(const char* piece, size_t length) {
  size_t n = strnlen(piece, length);
  auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  // The second-to-last byte first: when it is a line end, the text ends there.
  if (n >= 2 && isEnd(piece[n - 2])) return std::string_view(piece, n - 2);
  if (n >= 1 && isEnd(piece[n - 1])) return std::string_view(piece, n - 1);
  return std::string_view(piece, n);
}

namespace {

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The parser's rule for the fixed layout of report lines: every byte of 0x81
// or above is taken as a first byte, half-width katakana too. It serves the
// parser's own line scans (where a value begins), not where characters begin
// (text/cp932.h).
bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x81; }

// The run-time library's reading of a short decimal field: white space, one
// sign, then digits up to the first byte that is not one; no digits read 0.
// Only the bytes of the field that lie inside the text count.
int ReadNumber(std::string_view text, size_t at, size_t width) {
  if (at >= text.size()) return 0;
  std::string_view field = text.substr(at, width);
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int value = 0;
  while (i < field.size() && IsDigit(field[i])) value = value * 10 + (field[i++] - '0');
  return negative ? -value : value;
}

// The first place i, 0 <= i <= size - tail, with ':' followed by a blank;
// npos when there is none. tail keeps room for the least value a line takes.
size_t FindColonBlank(std::string_view line, size_t tail) {
  if (line.size() < tail) return std::string_view::npos;
  size_t last = line.size() - tail;
  for (size_t i = 0; i <= last; ++i) {
    if (line[i] == ':' && line[i + 1] == ' ') return i;
  }
  return std::string_view::npos;
}

// The next ": " at or behind from, stepping over double-byte characters.
size_t FindColonBlankByChar(std::string_view line, size_t from) {
  size_t i = from;
  while (i < line.size()) {
    if (IsLead(line[i])) {
      i += 2;
    } else if (line[i] == ':' && i + 1 < line.size() && line[i + 1] == ' ') {
      return i;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// A cursor over one nuclide row.
class RowScanner {
 public:
  explicit RowScanner(std::string_view line) : m_line(line) {}

  bool AtEnd() const { return m_pos >= m_line.size(); }
  char Peek() const { return m_line[m_pos]; }
  void Step() { ++m_pos; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++m_pos;
  }
  void SkipWord() {
    while (!AtEnd() && !IsBlank(Peek())) ++m_pos;
    SkipBlanks();
  }

  // Collects into field the bytes up to the first that stop() accepts (or the
  // end), leaving out the bytes that drop() counts (0 keeps the byte). A field
  // that received no byte keeps what it had; true when the scan stopped on a
  // byte rather than at the end.
  template <typename Stop, typename Drop>
  bool Collect(FixedText<256>& field, Stop stop, Drop drop) {
    char buf[kPieceBytes];
    size_t n = 0;
    while (!AtEnd() && !stop(Peek())) {
      size_t dropped = drop(Peek());
      if (dropped > 0) {
        m_pos = std::min(m_pos + dropped, m_line.size());
        continue;
      }
      if (n < sizeof buf) buf[n++] = Peek();
      ++m_pos;
    }
    if (n > 0) field.AssignCut(std::string_view(buf, n));
    return !AtEnd();
  }

 private:
  std::string_view m_line;
  size_t m_pos = 0;
};

size_t KeepAll(char) { return 0; }
size_t DropBlank(char c) { return IsBlank(c) ? 1 : 0; }
// Blanks, and double-byte characters (such as a plus-minus sign) whole.
size_t DropBlankAndDoubleByte(char c) { return IsLead(c) ? 2 : DropBlank(c); }
bool IsUnit(char c) { return c == 'B'; }
bool EndsPercent(char c) { return IsBlank(c) || c == '%'; }
bool EndsStatErr(char c) { return IsBlank(c) || c == '%' || c == '\r' || c == '\n'; }
bool EndsPeak(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

void CollectMark(RowScanner& row, FixedText<256>& mark) {
  if (row.AtEnd() || IsDigit(row.Peek())) return;
  row.Collect(mark, IsDigit, KeepAll);
}

}  // namespace

int ParseDateTime(std::string_view line, int32_t& date, int32_t& time) {
  char copy[kPieceBytes + 1];
  size_t length = std::min(line.size(), kPieceBytes);
  std::memcpy(copy, line.data(), length);
  copy[length] = '\0';
  RemoveSpaces(copy);
  std::string_view text(copy, std::strlen(copy));
  size_t n = text.size();
  if (n <= 20) return -1;
  for (size_t p = 0; p + 21 <= n; ++p) {
    int year = ReadNumber(text, p, 4);
    if (year < 2012 || year > 2066) continue;
    int month = ReadNumber(text, p + 6, 2);
    int day = ReadNumber(text, p + 10, 2);
    int hour = ReadNumber(text, p + 14, 2);
    int minute = ReadNumber(text, p + 18, 2);
    int second = ReadNumber(text, p + 22, 2);
    date = year * 10000 + month * 100 + day;
    time = hour * 10000 + minute * 100 + second;
    return 0;
  }
  return -1;
}

int GetMeasureNo(std::string_view line, FixedText<1024>& value) {
  size_t i = FindColonBlank(line, 5);
  if (i == std::string_view::npos) return -1;
  value.AssignCut(line.substr(i + 2));
  return 0;
}

int GetColonText(std::string_view line, FixedText<1024>& value) {
  size_t i = FindColonBlank(line, 3);
  if (i == std::string_view::npos) return -1;
  value.AssignCut(line.substr(i + 2));
  return 0;
}

int GetColonWord(std::string_view line, FixedText<1024>& value) {
  size_t i = FindColonBlank(line, 3);
  if (i == std::string_view::npos) return -1;
  std::string_view rest = line.substr(i + 2);
  std::string_view word = rest.substr(0, rest.find(' '));
  if (word.empty()) return -1;
  value.AssignCut(word);
  return 0;
}

int ParseCesiumTotal(std::string_view line, FixedText<1024>& total, FixedText<1024>& error) {
  total.Clear();
  error.Clear();
  bool found = false;
  size_t i = FindColonBlankByChar(line, 0);
  while (i != std::string_view::npos) {
    found = true;
    size_t at = i + 2;
    if (at < line.size() && line[at] == '-') {
      total.Assign("-");
      error.Assign("-");
      i = FindColonBlankByChar(line, at + 1);
      continue;
    }
    char buf[kPieceBytes];
    size_t n = 0;
    while (at < line.size() && !IsLead(line[at])) {
      if (!IsBlank(line[at]) && n < sizeof buf) buf[n++] = line[at];
      ++at;
    }
    if (at < line.size()) {
      total.AssignCut(std::string_view(buf, n));
      at += 2;
      n = 0;
      while (at < line.size() && line[at] != 'B' && !IsLead(line[at])) {
        if (!IsBlank(line[at]) && n < sizeof buf) buf[n++] = line[at];
        ++at;
      }
      if (at < line.size()) error.AssignCut(std::string_view(buf, n));
    }
    i = FindColonBlankByChar(line, at);
  }
  return found ? 0 : -1;
}

int ParseNuclideRow(std::string_view line, NuclideResult& row) {
  row.Clear();
  if (line.size() < 76) return -1;
  RowScanner scan(line);
  scan.SkipBlanks();
  scan.SkipWord();
  while (!scan.AtEnd()) {
    CollectMark(scan, row.activityMark);
    if (scan.Collect(row.activity, IsUnit, DropBlank)) scan.SkipWord();
    if (scan.Collect(row.relErr, EndsPercent, KeepAll)) scan.SkipWord();
    if (scan.Collect(row.absErr, IsUnit, DropBlankAndDoubleByte)) scan.SkipWord();
    if (!scan.AtEnd() && scan.Peek() == '-') {
      row.statMark.Clear();
      row.statErr.Assign("-");
      scan.SkipWord();
    } else {
      CollectMark(scan, row.statMark);
      if (scan.Collect(row.statErr, EndsStatErr, KeepAll)) scan.SkipWord();
    }
    if (!scan.Collect(row.peak, EndsPeak, KeepAll)) break;
    // Whatever follows the last column starts another pass over the columns.
    scan.Step();
    if (!scan.AtEnd()) scan.SkipWord();
  }
  return 0;
}

int GetSpectrumName(std::string_view line, FixedText<256>& name) {
  size_t i = FindColonBlankByChar(line, 0);
  if (i == std::string_view::npos) return -1;
  std::string_view rest = line.substr(i + 2);
  std::string_view word = rest.substr(0, rest.find(' '));
  if (word.empty()) return -1;
  name.AssignCut(word);
  return 0;
}

int GetPeakWord(std::string_view rest, FixedText<256>& peak) {
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return -1;
  std::string_view word = rest.substr(start);
  peak.AssignCut(word.substr(0, word.find(' ')));
  return 0;
}

}  // namespace report_parser_detail

namespace {

using namespace report_parser_detail;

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
  unsigned char m_buf[8 * 1024];
  size_t m_pos = 0;
  size_t m_len = 0;
  int m_pushed = -1;
  bool m_failed = false;
};

int PieceReader::Get() {
  if (m_pushed >= 0) {
    int c = m_pushed;
    m_pushed = -1;
    return c;
  }
  if (m_pos == m_len) {
    if (m_failed) return EOF;
    m_len = std::fread(m_buf, 1, sizeof m_buf, m_file);
    m_pos = 0;
    if (m_len == 0) {
      if (std::ferror(m_file)) m_failed = true;
      return EOF;
    }
  }
  return m_buf[m_pos++];
}

bool PieceReader::Next(char (&piece)[kPieceBytes + 1], size_t& length) {
  length = 0;
  while (length < kPieceBytes) {
    int c = Get();
    if (c == EOF) break;
    if (c == '\r') {
      // A CR LF pair is one LF, even when the pair straddles the end of a
      // piece: the LF then still belongs to this piece.
      int next = Get();
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        Unget(next);
      }
    }
    piece[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  piece[length] = '\0';
  return length > 0;
}

bool StartsWith(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// Reads the searched-peaks table that follows its title line. False when the
// file ended inside it.
bool ReadPeakTable(PieceReader& reader, MeasureInfo& info) {
  char piece[kPieceBytes + 1];
  size_t length = 0;
  if (!reader.Next(piece, length)) return false;  // the table's head
  while (reader.Next(piece, length)) {
    std::string_view line = CutLineEnd(piece, length);
    int peak = -1;
    for (int k = 0; k < kSearchedPeakCount; ++k) {
      if (StartsWith(line, kPeakNumbers[k])) {
        peak = k;
        break;
      }
    }
    // The line that ends the table is passed over as well.
    if (peak < 0) return true;
    GetPeakWord(line.substr(kPeakNumberBytes), info.searchedPeaks[peak]);
  }
  return false;
}

// true when the line starts with one of the report's keywords.
bool HandleLine(std::string_view line, MeasureInfo& info) {
  if (StartsWith(line, kDateTime)) {
    int32_t date = 0;
    int32_t time = 0;
    if (ParseDateTime(line, date, time) == 0) {
      info.date = date;
      info.time = time;
    }
  } else if (StartsWith(line, kMeasureNo)) {
    if (GetMeasureNo(line, info.measureNo) == 0) {
      FullSpaceToUnderscore(info.measureNo.data());
      BlankToUnderscore(info.measureNo.data());
    }
  } else if (StartsWith(line, kSampleInfo)) {
    if (GetColonText(line, info.sampleInfo) == 0) BlankToUnderscore(info.sampleInfo.data());
  } else if (StartsWith(line, kCesiumTotal)) {
    if (ParseCesiumTotal(line, info.cesiumTotal, info.cesiumTotalErr) == 0) {
      BlankToUnderscore(info.cesiumTotal.data());
      BlankToUnderscore(info.cesiumTotalErr.data());
    }
  } else if (StartsWith(line, kContainer)) {
    if (GetColonText(line, info.container) == 0) BlankToUnderscore(info.container.data());
  } else if (StartsWith(line, kDuration)) {
    GetColonWord(line, info.durationSec);
  } else if (StartsWith(line, kSampleWeight)) {
    GetColonWord(line, info.sampleWeight);
  } else {
    for (int k = 0; k < kNuclideCount; ++k) {
      if (StartsWith(line, kNuclideKeys[k])) {
        ParseNuclideRow(line, info.nuclides[k]);
        return true;
      }
    }
    if (StartsWith(line, kSpectrumResult)) {
      GetSpectrumName(line, info.spectrumName);
      return true;
    }
    return false;
  }
  return true;
}

}  // namespace

int GetPdfTxtMeasureInfo(const char* textPath, MeasureInfo& info, int* keywordLines) {
  info.Clear();
  int keywords = 0;
  if (keywordLines != nullptr) *keywordLines = 0;
  std::FILE* file = OpenFile(textPath, "rb");
  if (file == nullptr) return -1;
  PieceReader reader(file);
  char piece[kPieceBytes + 1];
  size_t length = 0;
  while (reader.Next(piece, length)) {
    std::string_view line = CutLineEnd(piece, length);
    if (StartsWith(line, kSearchedPeaks)) {
      ++keywords;
      if (!ReadPeakTable(reader, info)) break;
      continue;
    }
    if (HandleLine(line, info)) ++keywords;
  }
  bool failed = reader.failed();
  std::fclose(file);
  // A file that opened but could not be read (a folder, a device error) was
  // not read: report it as not readable rather than as an empty report.
  if (failed) {
    info.Clear();
    return -1;
  }
  if (keywordLines != nullptr) *keywordLines = keywords;
  return 0;
}
