#include "spectrum/ats_header.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "text/text_utils.h"
#include "spectrum/unicode_line_reader.h"

namespace {

// The pieces a line comes in: 1022 units and the terminator, as the instrument
// software's own reader takes them.
constexpr size_t kLinePieceUnits = 1023;

constexpr uint8_t kFoundDate = 1;
constexpr uint8_t kFoundAtomtexSpectrum = 2;
constexpr uint8_t kFoundRemark = 4;
constexpr uint8_t kFoundTemperatureOrTime = 8;
constexpr uint8_t kFoundAll = 15;
// After the last line the bit set is judged as a number, not bit by bit.
constexpr uint8_t kFoundEnoughAtLimit = 3;

constexpr int kFirstYear = 2012;
constexpr int kLastYear = 2066;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads at most n bytes as a decimal number: leading blanks, an optional sign,
// digits up to the first other byte. No digits gives 0; a number too large for
// 32 bits is held at the nearest limit.
int32_t ReadNumber(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && IsBlank(p[i])) ++i;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
    value = value * 10 + (p[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Offset of the first "= " that starts no later than lastStart, or -1.
long FindValueMark(const char* line, long lastStart) {
  for (long i = 0; i <= lastStart; ++i) {
    if (line[i] == '=' && line[i + 1] == ' ') return i;
  }
  return -1;
}

int GetValueText(const char* line, long minValueLength, FixedText<1024>& text) {
  const long length = static_cast<long>(std::strlen(line));
  const long mark = FindValueMark(line, length - 2 - minValueLength);
  if (mark < 0) return -1;
  if (!text.Assign(std::string_view(line + mark + 2))) return -1;
  return 0;
}

// The narrow form of one line piece, or false when it has none: too long for
// the conversion, or a character that code page 932 cannot hold.
bool NarrowLine(const char16_t* units, size_t count, FixedText<1024>& line) {
  // The piece is a C string to the conversion: a zero unit ends it.
  size_t length = 0;
  while (length < count && units[length] != 0) ++length;
  std::u16string_view wide(units, length);

  // Header lines are plain ASCII; their narrow form is the same bytes, and
  // this spares a conversion per line when a whole folder is scanned.
  bool ascii = length < 511;
  for (size_t i = 0; ascii && i < length; ++i) ascii = wide[i] < 0x80;
  if (ascii) {
    char* out = line.data();
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(wide[i]);
    out[length] = '\0';
    return true;
  }
  auto narrow = WideToSjis(wide);
  if (!narrow || narrow->empty()) return false;
  return line.Assign(*narrow);
}

// Cuts the line end off: the second-to-last byte first, then the last one,
// both judged on the length the line had before.
void CutLineEnd(char* line) {
  const size_t n = std::strlen(line);
  auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  if (n >= 2 && isEnd(line[n - 2])) line[n - 2] = '\0';
  if (n >= 1 && isEnd(line[n - 1])) line[n - 1] = '\0';
}

bool StartsWith(const char* line, std::string_view key) { return std::strncmp(line, key.data(), key.size()) == 0; }

// TEMPERATURE and TIME share one bit, so the bit set alone cannot tell
// whether both were read; these can.
struct SharedBitLines {
  bool temperature = false;
  bool time = false;
};

void TakeKeyLine(const char* line, SpectrumHeader& header, SharedBitLines& seen) {
  if (StartsWith(line, "DATE")) {
    if (GetATSDateTime(line, header.date, header.time) == 0) header.foundKeys |= kFoundDate;
  } else if (StartsWith(line, "ATOMTEXSPECTRUM")) {
    if (GetATSText(line, header.atomtexSpectrum) == 0) header.foundKeys |= kFoundAtomtexSpectrum;
  } else if (StartsWith(line, "REMARK")) {
    if (GetATSText(line, header.remark) == 0) header.foundKeys |= kFoundRemark;
  } else if (StartsWith(line, "TEMPERATURE")) {
    if (GetATSTemperature(line, header.temperature) == 0) {
      header.foundKeys |= kFoundTemperatureOrTime;
      seen.temperature = true;
    }
  } else if (StartsWith(line, "TIME")) {
    if (GetATSDuration(line, header.durationSec) == 0) {
      header.foundKeys |= kFoundTemperatureOrTime;
      seen.time = true;
    }
  }
}

}  // namespace

int ReadATSHeader(const char* path, SpectrumHeader& header) {
  header.Clear();
  UnicodeLineReader reader;
  if (reader.Open(path) != 0) return -1;

  char16_t piece[kLinePieceUnits];
  FixedText<1024> line;
  SharedBitLines seen;
  for (int lineCount = 0;;) {
    const size_t units = reader.ReadLine(piece, kLinePieceUnits);
    // A complete set still counts at the end of the file: it was only kept
    // reading for the one of TEMPERATURE and TIME that had not come yet.
    if (units == 0) return header.foundKeys == kFoundAll ? 0 : -1;
    if (NarrowLine(piece, units, line)) {
      CutLineEnd(line.data());
      TakeKeyLine(line.c_str(), header, seen);
    }
    ++lineCount;
    // Stopping at the first complete set would drop whichever of TEMPERATURE
    // and TIME comes second: the search could then never match a duration,
    // or the CSV would lose the temperature.
    if (header.foundKeys == kFoundAll && seen.temperature && seen.time) return 0;
    if (lineCount >= ATS_HEADER_MAX_LINES) return header.foundKeys >= kFoundEnoughAtLimit ? 0 : -1;
  }
}

int GetATSDateTime(const char* line, int32_t& date, int32_t& time) {
  // Month, day, year, hour, minute, second with one separator between each;
  // the year is the only field wide enough to find.
  const long length = static_cast<long>(std::strlen(line));
  if (length <= 25) return -1;
  long y = 13;
  int32_t year = 0;
  for (; y <= length - 13; ++y) {
    year = ReadNumber(line + y, 4);
    if (year >= kFirstYear && year <= kLastYear) break;
  }
  if (y > length - 13) return -1;
  const int32_t month = ReadNumber(line + y - 6, 2);
  const int32_t day = ReadNumber(line + y - 3, 2);
  const int32_t hour = ReadNumber(line + y + 5, 2);
  const int32_t minute = ReadNumber(line + y + 8, 2);
  const int32_t second = ReadNumber(line + y + 11, 2);
  date = year * 10000 + month * 100 + day;
  time = hour * 10000 + minute * 100 + second;
  return 0;
}

int GetATSText(const char* line, FixedText<1024>& text) { return GetValueText(line, 1, text); }

int GetATSTemperature(const char* line, FixedText<1024>& text) { return GetValueText(line, 2, text); }

int GetATSDuration(const char* line, int32_t& durationSec) {
  const long length = static_cast<long>(std::strlen(line));
  const long mark = FindValueMark(line, length - 4);
  if (mark < 0) return -1;
  const char* value = line + mark + 2;
  durationSec = ReadNumber(value, std::strlen(value));
  return 0;
}
