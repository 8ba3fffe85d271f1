#include "report/value_check.h"

#include <vector>

#include "report/report_parser_detail.h"
#include "text/cp932.h"
#include "text/text_utils.h"

namespace {

using namespace report_parser_detail;

// Pieces of the report's lines, code page 932.
constexpr std::string_view kYear = "\x94\x4E";       // 年
constexpr std::string_view kMonth = "\x8C\x8E";      // 月
constexpr std::string_view kDay = "\x93\xFA";        // 日
constexpr std::string_view kHour = "\x8E\x9E";       // 時
constexpr std::string_view kMinute = "\x95\xAA";     // 分
constexpr std::string_view kSecond = "\x95\x62";     // 秒
constexpr std::string_view kPlusMinus = "\x81\x7D";  // ±
constexpr std::string_view kUnitPrefixes = "kKmMgGtT";  // the letters the CSV expands (output/result_csv.h)

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool StartsWith(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// The text's lines as the parser reads them (report_parser.cpp): a CR LF
// pair is one LF, a piece ends after an LF or at kPieceBytes bytes, and
// CutLineEnd frees it of its line end. A line stays valid until the next.
class ParserLines {
 public:
  explicit ParserLines(std::string_view text) : m_text(text) {}

  bool Next(std::string_view& line) {
    m_piece.clear();
    while (m_piece.size() < kPieceBytes && m_pos < m_text.size()) {
      char c = m_text[m_pos++];
      if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n') {
        c = '\n';
        ++m_pos;
      }
      m_piece += c;
      if (c == '\n') break;
    }
    if (m_piece.empty()) return false;
    line = CutLineEnd(m_piece.data(), m_piece.size());
    return true;
  }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
  std::string m_piece;
};

// A cursor over one line that reads the forms the report's columns hold.
class Cursor {
 public:
  Cursor(std::string_view line, size_t at) : m_line(line), m_pos(at < line.size() ? at : line.size()) {}

  size_t pos() const { return m_pos; }
  bool AtEnd() const { return m_pos >= m_line.size(); }

  // Moves over blanks; how many there were.
  size_t Blanks() {
    size_t from = m_pos;
    while (!AtEnd() && m_line[m_pos] == ' ') ++m_pos;
    return m_pos - from;
  }
  bool Take(std::string_view piece) {
    if (m_line.substr(m_pos, piece.size()) != piece) return false;
    m_pos += piece.size();
    return true;
  }
  bool TakeAny(std::string_view bytes) {
    if (AtEnd() || bytes.find(m_line[m_pos]) == std::string_view::npos) return false;
    ++m_pos;
    return true;
  }
  // Digits, and a decimal point with digits behind it: every number of the
  // report is written so, without sign or exponent.
  bool Number(std::string& number) {
    size_t from = m_pos;
    if (!Digits()) return false;
    if (!AtEnd() && m_line[m_pos] == '.') {
      ++m_pos;
      if (!Digits()) {
        m_pos = from;
        return false;
      }
    }
    number.assign(m_line.substr(from, m_pos - from));
    return true;
  }
  // Exactly width digits, not followed by another.
  bool Digits(size_t width, int& value) {
    size_t from = m_pos;
    if (!Digits() || m_pos - from != width) {
      m_pos = from;
      return false;
    }
    value = 0;
    for (size_t i = from; i < m_pos; ++i) value = value * 10 + (m_line[i] - '0');
    return true;
  }
  // "Bq", with a unit prefix letter in front or none; prefix gets the letter.
  bool Unit(std::string& prefix) {
    size_t from = m_pos;
    prefix.clear();
    if (TakeAny(kUnitPrefixes)) prefix.assign(1, m_line[from]);
    if (Take("Bq")) return true;
    m_pos = from;
    return false;
  }
  // The run of bytes up to the next blank.
  std::string_view Word() {
    size_t from = m_pos;
    while (!AtEnd() && m_line[m_pos] != ' ') ++m_pos;
    return m_line.substr(from, m_pos - from);
  }
  // Blanks, then the end of the line.
  bool End() {
    Blanks();
    return AtEnd();
  }

 private:
  bool Digits() {
    size_t from = m_pos;
    while (!AtEnd() && IsDigit(m_line[m_pos])) ++m_pos;
    return m_pos > from;
  }

  std::string_view m_line;
  size_t m_pos;
};

// A text as a fault shows it: without its outer blanks, cut short at a
// character's end, control bytes as '?', so that it fits one line of a log.
std::string Shown(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  std::string shown(text.substr(0, CharBoundaryPrefix(text, ValueFault::kFoundBytes)));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// Where the value of a "keyword : value" line begins: behind the keyword,
// blanks, ':' and at least one blank. npos when the line has no such colon.
size_t ValueStart(std::string_view line, size_t keyword) {
  Cursor c(line, keyword);
  c.Blanks();
  if (!c.Take(":") || c.Blanks() == 0) return std::string_view::npos;
  return c.pos();
}

// The value text of a keyword line as a fault shows it: behind the first ':'
// after the keyword, or behind the keyword when there is none.
std::string ValueText(std::string_view line, size_t keyword) {
  size_t colon = line.find(':', keyword);
  return Shown(line.substr(colon == std::string_view::npos ? keyword : colon + 1));
}

// One value of the record, or a group of them that one line fills, as the
// check read it from the text.
struct Field {
  std::string label;                // the line's name in a fault
  bool seen = false;                // a line of it was read
  std::string found;                // the value text of its last line
  std::vector<std::string> values;  // what the record must hold, as the record's texts
};

enum FieldIndex {
  kDateField,
  kNumberField,
  kDurationField,
  kWeightField,
  kCesiumField,
  kNuclideField,  // kNuclideCount of them
  kSpectrumField = kNuclideField + kNuclideCount,
  kPeakField,  // kSearchedPeakCount of them
  kFieldCount = kPeakField + kSearchedPeakCount,
};

// The record's texts for one field, in the order Field::values has them.
std::vector<std::string> RecordValues(const MeasureInfo& info, int field) {
  if (field == kDateField) return {std::to_string(info.date), std::to_string(info.time)};
  if (field == kNumberField) return {info.measureNo.str()};
  if (field == kDurationField) return {info.durationSec.str()};
  if (field == kWeightField) return {info.sampleWeight.str()};
  if (field == kCesiumField) return {info.cesiumTotal.str(), info.cesiumTotalErr.str()};
  if (field >= kNuclideField && field < kSpectrumField) {
    const NuclideResult& n = info.nuclides[field - kNuclideField];
    return {n.activityMark.str(), n.activity.str(), n.relErr.str(), n.absErr.str(),
            n.statMark.str(),     n.statErr.str(),  n.peak.str()};
  }
  if (field == kSpectrumField) return {info.spectrumName.str()};
  return {info.searchedPeaks[field - kPeakField].str()};
}

// What a record holds for a field that no line filled.
std::vector<std::string> EmptyValues(int field) { return RecordValues(MeasureInfo(), field); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// 測定日時 : 2012年04月08日 10時20分30秒
bool ReadDateTime(std::string_view line, std::vector<std::string>& values) {
  size_t start = ValueStart(line, kDateTime.size());
  if (start == std::string_view::npos) return false;
  Cursor c(line, start);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!(c.Digits(4, year) && c.Take(kYear) && c.Digits(2, month) && c.Take(kMonth) && c.Digits(2, day) &&
        c.Take(kDay)))
    return false;
  c.Blanks();
  if (!(c.Digits(2, hour) && c.Take(kHour) && c.Digits(2, minute) && c.Take(kMinute) && c.Digits(2, second) &&
        c.Take(kSecond) && c.End()))
    return false;
  // The years the parser looks for.
  if (year < 2012 || year > 2066 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return false;
  values = {std::to_string(year * 10000 + month * 100 + day), std::to_string(hour * 10000 + minute * 100 + second)};
  return true;
}

bool IsNumberByte(char c) { return IsDigit(c) || c == '-' || c == '.'; }

// 測定Ｎｏ : 120408-01. The number is the rest of the line; a blank between
// two bytes of digits, '-' and '.' is a number split in two ("120408 -01"),
// not a number of the report's.
bool ReadMeasureNo(std::string_view line, std::vector<std::string>& values) {
  size_t start = ValueStart(line, kMeasureNo.size());
  if (start == std::string_view::npos) return false;
  std::string_view number = line.substr(start);
  if (number.empty() || number.back() == ' ') return false;
  for (size_t i = 1; i < number.size(); ++i) {
    if (number[i] != ' ' || number[i - 1] == ' ') continue;
    size_t after = number.find_first_not_of(' ', i);
    // A double-byte character's second byte is never a digit, '-' or '.'.
    if (IsNumberByte(number[i - 1]) && IsNumberByte(number[after])) return false;
  }
  // The parser's own edits of the number.
  FixedText<1024> edited;
  edited.AssignCut(number);
  FullSpaceToUnderscore(edited.data());
  BlankToUnderscore(edited.data());
  values = {edited.str()};
  return true;
}

// 測定時間 : 600 秒
bool ReadDuration(std::string_view line, std::vector<std::string>& values) {
  size_t start = ValueStart(line, kDuration.size());
  if (start == std::string_view::npos) return false;
  Cursor c(line, start);
  std::string seconds;
  if (!c.Number(seconds) || c.Blanks() == 0 || !c.Take(kSecond) || !c.End()) return false;
  values = {seconds};
  return true;
}

// 試料重量 : 1012.5 g, or "-"
bool ReadWeight(std::string_view line, std::vector<std::string>& values) {
  size_t start = ValueStart(line, kSampleWeight.size());
  if (start == std::string_view::npos) return false;
  Cursor c(line, start);
  std::string grams;
  if (c.Take("-")) {
    grams = "-";
  } else if (!c.Number(grams) || c.Blanks() == 0 || !c.Take("g")) {
    return false;
  }
  if (!c.End()) return false;
  values = {grams};
  return true;
}

// ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq, or "-"
bool ReadCesiumTotal(std::string_view line, std::vector<std::string>& values) {
  size_t start = ValueStart(line, kCesiumTotal.size());
  if (start == std::string_view::npos) return false;
  Cursor c(line, start);
  if (c.Take("-")) {
    if (!c.End()) return false;
    values = {"-", "-"};
    return true;
  }
  std::string total, error, prefix;
  if (!c.Number(total)) return false;
  c.Blanks();
  if (!c.Take(kPlusMinus)) return false;
  c.Blanks();
  if (!c.Number(error)) return false;
  c.Blanks();
  if (!c.Unit(prefix) || !c.End()) return false;
  values = {total, error + prefix};
  return true;
}

// A mark in front of a number: "<" below the detection limit, ">" above.
bool TakeMark(Cursor& c) {
  if (!c.TakeAny("<>")) return false;
  c.Blanks();
  return true;
}

// The text a fault shows for a column that began at column and did not have
// its form where the cursor stopped: the column up to the end of the word
// the cursor is in (or the next word, when it stopped at blanks); the whole
// row's value when the row ended before the column.
std::string ColumnText(std::string_view line, size_t keyword, size_t column, size_t stopped) {
  Cursor c(line, stopped);
  c.Blanks();
  c.Word();
  std::string shown = Shown(line.substr(column, c.pos() - column));
  return shown.empty() ? Shown(line.substr(keyword)) : shown;
}

//     Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X
// Seven columns, each a whole word or words apart by blanks: activity with
// its mark and unit, relative error or "-", absolute error behind "±" with
// its unit, statistical error with its mark or "-", and the judgement.
bool ReadNuclideRow(std::string_view line, size_t keyword, std::vector<std::string>& values, std::string& found) {
  Cursor c(line, keyword);
  size_t column = c.pos();
  auto fail = [&] {
    found = ColumnText(line, keyword, column, c.pos());
    return false;
  };
  auto failWord = [&] {
    found = ColumnText(line, keyword, column, column);
    return false;
  };
  // Blanks between one column and the next; a row that ends there lacks
  // its next columns, and shows all it has.
  auto toNextColumn = [&] {
    if (c.Blanks() > 0 && !c.AtEnd()) return true;
    if (c.AtEnd()) column = c.pos();
    return fail();
  };
  // The name ends at the keyword's end: "    Cs-1370" is no Cs-137 row.
  if (c.Blanks() == 0) return fail();

  column = c.pos();
  std::string activity, prefix;
  TakeMark(c);
  const size_t activityAt = c.pos();
  if (!c.Number(activity)) return fail();
  c.Blanks();
  if (!c.Unit(prefix)) return fail();
  const std::string activityMark(line.substr(column, activityAt - column));
  activity += prefix;
  if (!toNextColumn()) return false;

  column = c.pos();
  std::string relErr;
  if (c.Take("-")) {
    relErr = "-";
  } else if (!c.Number(relErr) || !c.Take("%")) {
    return fail();
  }
  if (!toNextColumn()) return false;

  column = c.pos();
  std::string absErr;
  if (!c.Take(kPlusMinus)) return fail();
  c.Blanks();
  if (!c.Number(absErr)) return fail();
  c.Blanks();
  if (!c.Unit(prefix)) return fail();
  absErr += prefix;
  if (!toNextColumn()) return false;

  column = c.pos();
  std::string statMark, statErr;
  if (c.Take("-")) {
    statErr = "-";
  } else {
    TakeMark(c);
    const size_t statAt = c.pos();
    if (!c.Number(statErr) || !c.Take("%")) return fail();
    statMark.assign(line.substr(column, statAt - column));
  }
  if (!toNextColumn()) return false;

  column = c.pos();
  std::string_view peak = c.Word();
  for (char ch : peak) {
    if (!IsAsciiAlnum(ch)) return failWord();
  }
  // Nothing behind the last column.
  c.Blanks();
  column = c.pos();
  if (!c.AtEnd()) return fail();

  values = {activityMark, activity, relErr, absErr, statMark, statErr, std::string(peak)};
  return true;
}

bool EndsWithAts(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& ch : ext) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return ext == ".ats";
}

// スペクトル解析結果 : S20120408_102030.ats 2
bool ReadSpectrumName(std::string_view line, std::vector<std::string>& values) {
  size_t start = ValueStart(line, kSpectrumResult.size());
  if (start == std::string_view::npos) return false;
  Cursor c(line, start);
  std::string_view name = c.Word();
  if (!EndsWithAts(name)) return false;
  // The count behind the name, when the report gives it.
  if (c.Blanks() > 0 && !c.AtEnd()) {
    std::string_view count = c.Word();
    for (char ch : count) {
      if (!IsDigit(ch)) return false;
    }
  }
  if (!c.End()) return false;
  values = {std::string(name)};
  return true;
}

//         5    661.7      1234      5.8
// rest: the line behind its nine bytes of peak number. The energy, a whole
// word, goes into the row.
bool ReadPeak(std::string_view rest, std::vector<std::string>& values) {
  Cursor c(rest, 0);
  std::string energy;
  if (c.Blanks() == 0 || !c.Number(energy)) return false;
  if (!c.AtEnd() && c.Blanks() == 0) return false;
  values = {energy};
  return true;
}

ValueFault Fault(ValueFaultKind kind, const Field& field, std::string found = std::string()) {
  ValueFault fault;
  fault.kind = kind;
  fault.line = field.label;
  fault.found = std::move(found);
  return fault;
}

class Check {
 public:
  Check() : m_fields(kFieldCount) {
    m_fields[kDateField].label = kDateTime;
    m_fields[kNumberField].label = kMeasureNo;
    m_fields[kDurationField].label = kDuration;
    m_fields[kWeightField].label = kSampleWeight;
    m_fields[kCesiumField].label = kCesiumTotal;
    for (int k = 0; k < kNuclideCount; ++k)
      m_fields[kNuclideField + k].label = kNuclideKeys[k].substr(kNuclideKeys[k].find_first_not_of(' '));
    m_fields[kSpectrumField].label = kSpectrumResult;
    for (int k = 0; k < kSearchedPeakCount; ++k)
      m_fields[kPeakField + k].label = std::string(kSearchedPeaks) + " " + std::to_string(k + 1);
  }

  // One line of the report (not of the searched-peaks table); false when it
  // is a keyword line whose value is not in its form.
  bool Line(std::string_view line, ValueFault& fault) {
    using Reader = bool (*)(std::string_view, std::vector<std::string>&);
    static const struct {
      std::string_view keyword;
      int field;
      Reader read;
    } kColonLines[] = {
        {kDateTime, kDateField, ReadDateTime},        {kMeasureNo, kNumberField, ReadMeasureNo},
        {kDuration, kDurationField, ReadDuration},    {kSampleWeight, kWeightField, ReadWeight},
        {kCesiumTotal, kCesiumField, ReadCesiumTotal}, {kSpectrumResult, kSpectrumField, ReadSpectrumName},
    };
    for (const auto& l : kColonLines) {
      if (!StartsWith(line, l.keyword)) continue;
      Field& field = m_fields[l.field];
      field.seen = true;
      field.found = ValueText(line, l.keyword.size());
      if (l.read(line, field.values)) return true;
      fault = Fault(ValueFaultKind::kUnreadable, field, field.found);
      return false;
    }
    for (int k = 0; k < kNuclideCount; ++k) {
      if (!StartsWith(line, kNuclideKeys[k])) continue;
      Field& field = m_fields[kNuclideField + k];
      field.seen = true;
      field.found = Shown(line.substr(kNuclideKeys[k].size()));
      std::string found;
      if (ReadNuclideRow(line, kNuclideKeys[k].size(), field.values, found)) return true;
      fault = Fault(ValueFaultKind::kUnreadable, field, found);
      return false;
    }
    return true;
  }

  bool Peak(int peak, std::string_view rest, ValueFault& fault) {
    Field& field = m_fields[kPeakField + peak];
    field.seen = true;
    Cursor c(rest, 0);
    c.Blanks();
    field.found = Shown(c.Word());
    if (ReadPeak(rest, field.values)) return true;
    fault = Fault(ValueFaultKind::kUnreadable, field, field.found.empty() ? Shown(rest) : field.found);
    return false;
  }

  // After the last line: the lines every report has, then each value as the
  // record holds it.
  ValueFault Verdict(const MeasureInfo& info) const {
    for (int required : {kDateField, kNumberField, kDurationField}) {
      if (!m_fields[required].seen) return Fault(ValueFaultKind::kLineMissing, m_fields[required]);
    }
    for (int i = 0; i < kFieldCount; ++i) {
      const Field& field = m_fields[i];
      if (RecordValues(info, i) != (field.seen ? field.values : EmptyValues(i)))
        return Fault(ValueFaultKind::kUnreadable, field, field.found);
    }
    return ValueFault();
  }

 private:
  std::vector<Field> m_fields;
};

int PeakNumberOf(std::string_view line) {
  for (int k = 0; k < kSearchedPeakCount; ++k) {
    if (StartsWith(line, kPeakNumbers[k])) return k;
  }
  return -1;
}

}  // namespace

ValueFault CheckReportValues(std::string_view text, const MeasureInfo& info) {
  Check check;
  ValueFault fault;
  ParserLines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    if (!StartsWith(line, kSearchedPeaks)) {
      if (!check.Line(line, fault)) return fault;
      continue;
    }
    // The table's head, its peak lines, and the line that ends it, which
    // the parser passes over as well.
    if (!lines.Next(line)) break;
    bool more = false;
    while ((more = lines.Next(line))) {
      const int peak = PeakNumberOf(line);
      if (peak < 0) break;
      if (!check.Peak(peak, line.substr(kPeakNumberBytes), fault)) return fault;
    }
    if (!more) break;
  }
  return check.Verdict(info);
}
