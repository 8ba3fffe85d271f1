#include "output/result_csv.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_append.h"
#include "platform/file_ops.h"
#include "text/fixed_text.h"

namespace {

// Rows end with CR LF on every platform: the files go to spreadsheet programs
// on the station's Windows machines.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kSeparatorLine = "--------";

const std::string& Heading() {
  static const std::string heading =
      ResultCsvHeading() + std::string(kLineEnd) + std::string(kSeparatorLine) + std::string(kLineEnd);
  return heading;
}

// Appends one value as a CSV field (RFC 4180): a value holding a comma or a
// double quote goes between double quotes with each quote doubled; every other
// value keeps its bytes. Neither ',' nor '"' is ever the second byte of a
// two-byte character, so looking at every byte finds exactly these characters,
// and a stray first byte in front of one cannot hide it from a reader.
void AppendField(std::string& row, std::string_view value) {
  if (value.find_first_of(",\"") == std::string_view::npos) {
    row += value;
    return;
  }
  row += '"';
  for (char c : value) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

// The multiplier of the unit letter that ends text, or 1. Only a final
// single-byte character counts: the second byte of a double-byte character
// may look like a letter.
int64_t UnitMultiplier(std::string_view text) {
  if (text.empty()) return 1;
  size_t last = 0;
  for (size_t i = 0; i < text.size();) {
    last = i;
    i += Cp932CharLength(text, i);
  }
  if (last != text.size() - 1) return 1;
  switch (text[last]) {
    case 'k': case 'K': return 1000LL;
    case 'm': case 'M': return 1000000LL;
    case 'g': case 'G': return 1000000000LL;
    case 't': case 'T': return 1000000000000LL;
    default: return 1;
  }
}

// Reads the number at the start of text: leading blanks, an optional sign,
// digits, a decimal point and an exponent; nothing readable gives 0. The
// decimal point is always '.', whatever locale a front end has set.
double ReadDouble(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A second sign is not part of a number.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  double value = 0.0;
  const char* first = text.data() + i;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double; the exponent's sign tells which.
    std::string_view digits(first, static_cast<size_t>(ptr - first));
    const size_t e = digits.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    // A sign with no digits reads as 0, as the C library reads it: never -0.
    return 0.0;
  }
  return negative ? -value : value;
}

// value times multiplier, cut toward zero, in decimal. False when the result
// is no 64-bit integer (too large, or not a number at all).
bool ScaledWhole(double value, int64_t multiplier, std::string& out) {
  const double scaled = std::trunc(value * static_cast<double>(multiplier));
  // 2^63 is exact in a double; every value below it in magnitude converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(scaled >= -kLimit && scaled < kLimit)) return false;
  out = std::to_string(static_cast<int64_t>(scaled));
  return true;
}

void AppendDate(std::string& row, int32_t date) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%08ld", static_cast<long>(date));
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return;
  const std::string_view s(buf, static_cast<size_t>(n));
  row.append(s.substr(0, 4)).append("/").append(s.substr(4, 2)).append("/").append(s.substr(6));
}

void AppendTime(std::string& row, int32_t time) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%06ld", static_cast<long>(time));
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return;
  const std::string_view s(buf, static_cast<size_t>(n));
  row.append(s.substr(0, 2)).append(":").append(s.substr(2, 2)).append(":").append(s.substr(4));
}

// The caesium total takes the unit letter of its error: the report prints the
// letter only once, behind the error.
std::string CesiumTotal(std::string_view total, std::string_view error) {
  if (!total.empty() && total[0] == '-') return "-";
  const int64_t multiplier = UnitMultiplier(error);
  if (multiplier == 1) return std::string(total);
  std::string whole;
  if (ScaledWhole(ReadDouble(total), multiplier, whole)) return whole;
  // Beyond any whole number: keep the value readable with its unit.
  return std::string(total) + error.back();
}

void AppendDensity(std::string& row, std::string_view container, std::string_view weight) {
  double volumeMl = 0.0;
  if (container == "Marinelli_1l") {
    volumeMl = 1000.0;
  } else if (container == "0.5l") {
    volumeMl = 500.0;
  } else if (container == "0.1l") {
    volumeMl = 100.0;
  } else {
    row += '-';
    return;
  }
  // Six decimals as "%f" gives them, but never with a locale's decimal comma.
  char buf[512];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, ReadDouble(weight) / volumeMl, std::chars_format::fixed, 6);
  if (ec != std::errc()) {
    row += '-';
    return;
  }
  row.append(buf, ptr);
}

// The values of the columns: each the text of one column of a report,
// written as AppendField writes it.
using Source = ResultColumn::Source;

std::string DateValue(const Source& s, size_t) {
  std::string out;
  AppendDate(out, s.info.date);
  return out;
}

std::string TimeValue(const Source& s, size_t) {
  std::string out;
  AppendTime(out, s.info.time);
  return out;
}

std::string TotalErrValue(const Source& s, size_t) {
  const std::string_view error = s.info.cesiumTotalErr.view();
  if (!error.empty() && error[0] == '-') return "-";
  return ExpandUnitSuffix(error, nullptr);
}

std::string DensityValue(const Source& s, size_t) {
  std::string out;
  AppendDensity(out, s.info.container.view(), s.info.sampleWeight.view());
  return out;
}

// A text the report states, as it stands.
template <auto Member>
std::string Stated(const Source& s, size_t) {
  return std::string((s.info.*Member).view());
}

// One of a nuclide's seven texts; the numbers take their unit letter in.
template <auto Member, bool kExpand>
std::string NuclideValue(const Source& s, size_t nuclide) {
  const std::string_view text = (s.info.nuclides[nuclide].*Member).view();
  return kExpand ? ExpandUnitSuffix(text, nullptr) : std::string(text);
}

std::vector<ResultColumn> MakeColumns() {
  using namespace result_columns;
  std::vector<ResultColumn> columns = {
      {u"測定日", DateValue},
      {u"測定時刻", TimeValue},
      {u"測定No", Stated<&MeasureInfo::measureNo>},
      {u"検体", Stated<&MeasureInfo::sampleInfo>},
      {u"総セシウム量",
       [](const Source& s, size_t) { return CesiumTotal(s.info.cesiumTotal.view(), s.info.cesiumTotalErr.view()); }},
      {u"Abs Err", TotalErrValue},
      {u"センサ温度", [](const Source& s, size_t) { return std::string(s.temperature); }},
      {u"測定時間[秒]", Stated<&MeasureInfo::durationSec>},
      {u"マリネリ", Stated<&MeasureInfo::container>},
      {u"検体重量[g]", Stated<&MeasureInfo::sampleWeight>},
  };
  constexpr std::u16string_view kNuclideNames[kNuclideCount] = {u"I-131", u"Cs-137", u"Cs-134", u"K-40"};
  for (size_t n = 0; n < kNuclideCount; ++n) {
    columns.push_back({u"<>", NuclideValue<&NuclideResult::activityMark, false>, n});
    columns.push_back({std::u16string(kNuclideNames[n]) + u"[Bq]", NuclideValue<&NuclideResult::activity, true>, n});
    columns.push_back({u"Rel Err", NuclideValue<&NuclideResult::relErr, true>, n});
    columns.push_back({u"Abs Err", NuclideValue<&NuclideResult::absErr, true>, n});
    columns.push_back({u"<>", NuclideValue<&NuclideResult::statMark, false>, n});
    columns.push_back({u"Stat Err", NuclideValue<&NuclideResult::statErr, false>, n});
    columns.push_back({u"Peak", NuclideValue<&NuclideResult::peak, false>, n});
  }
  columns.push_back({u"ATSファイル名", Stated<&MeasureInfo::spectrumName>});
  columns.push_back({u"検体密度[g/ml]", DensityValue});
  for (size_t p = 0; p < kSearchedPeakCount; ++p) {
    std::u16string heading = u"Srcd Peak";
    for (char c : std::to_string(p + 1)) heading += static_cast<char16_t>(c);
    columns.push_back({heading, [](const Source& s, size_t peak) { return std::string(s.info.searchedPeaks[peak].view()); },
                       p});
  }
  return columns;
}

}  // namespace

const std::vector<ResultColumn>& ResultColumns() {
  static const std::vector<ResultColumn> columns = MakeColumns();
  return columns;
}

std::string BuildResultRow(const MeasureInfo& info, const char* temperature) {
  const Source source{info, temperature != nullptr ? temperature : ""};
  std::string row;
  row.reserve(1024);
  for (const ResultColumn& column : ResultColumns()) {
    if (&column != &ResultColumns().front()) row += ',';
    AppendField(row, column.value(source, column.which));
  }
  row += kLineEnd;
  return row;
}

std::string ExpandUnitSuffix(std::string_view text, int64_t* multiplier) {
  const int64_t factor = UnitMultiplier(text);
  if (multiplier != nullptr) *multiplier = factor;
  if (factor == 1) return std::string(text);
  std::string whole;
  if (!ScaledWhole(ReadDouble(text.substr(0, text.size() - 1)), factor, whole)) return std::string(text);
  return whole;
}

int AppendResultRow(const char* csvPath, std::string_view row, AppendSeam* seam,
                    const std::function<void(int64_t)>& beforeWrite) {
  // A new (or empty) file gets its heading in the same write as its first
  // row; a row that does not fit whole leaves the file as it was.
  return AppendAllOrNothing(csvPath, Heading(), row, seam, beforeWrite);
}

namespace {

// The columns of one CSV line, with RFC 4180 quotes.
int ColumnCount(std::string_view line) {
  int columns = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++columns;
  }
  return columns;
}

// Whether a summary that is not empty is one this program writes, judged by
// its first and last bytes; prefix gets the CR LF that a last row without
// one needs.
bool SummaryIsOurs(std::string_view head, std::string_view tail, int64_t length, std::string& prefix,
                   std::string& why) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") {
    why = "it starts with a UTF-8 byte order mark";
    return false;
  }
  const size_t headingEnd = head.find(kLineEnd);
  const std::string_view heading = head.substr(0, headingEnd == std::string_view::npos ? 0 : headingEnd);
  if (headingEnd == std::string_view::npos || !IsResultCsvHeading(heading)) {
    why = "its first line is not this program's heading";
    return false;
  }
  // Rows of ours would leave the later columns empty, and a spreadsheet's
  // sums of them would silently miss this report.
  if (heading != ResultCsvHeading()) {
    why = "its heading has more columns than this version writes (a later version's summary)";
    return false;
  }
  std::string_view body = tail;
  if (body.size() >= kLineEnd.size() && body.substr(body.size() - kLineEnd.size()) == kLineEnd) {
    body.remove_suffix(kLineEnd.size());
  } else {
    prefix = kLineEnd;
  }
  const size_t lastStart = body.rfind(kLineEnd);
  if (lastStart == std::string_view::npos && static_cast<int64_t>(tail.size()) < length) {
    why = "its last line is longer than a row";
    return false;
  }
  const std::string_view last = lastStart == std::string_view::npos ? body : body.substr(lastStart + kLineEnd.size());
  if (last == kSeparatorLine) return true;
  const int columns = ColumnCount(last);
  if (columns != static_cast<int>(result_columns::kCount)) {
    why = "its last row has " + std::to_string(columns) + " columns, not " + std::to_string(result_columns::kCount);
    return false;
  }
  return true;
}

}  // namespace

int AppendSummaryRow(const char* csvPath, std::string_view row, std::string& whyNotOurs, AppendSeam* seam,
                     const std::function<void(int64_t)>& beforeWrite) {
  whyNotOurs.clear();
  return AppendAllOrNothing(csvPath, Heading(), row, seam, beforeWrite,
                            [&](std::string_view head, std::string_view tail, int64_t length, std::string& prefix) {
                              return SummaryIsOurs(head, tail, length, prefix, whyNotOurs);
                            });
}

bool SummaryMayTakeARow(const char* csvPath, std::string& whyNotOurs) {
  whyNotOurs.clear();
  auto wide = SjisToWide(csvPath);
  if (!wide || wide->empty()) {
    whyNotOurs = "its name is no path";
    return false;
  }
  switch (EntryKindOf(*wide)) {
    case EntryKind::kNone: return true;  // made by the append
    case EntryKind::kFolder: whyNotOurs = "it is a folder"; return false;
    case EntryKind::kOther: whyNotOurs = "it is not a regular file (a pipe or a device)"; return false;
    case EntryKind::kRegular:
    case EntryKind::kLink: break;
  }
  int64_t length = 0, time = 0;
  if (!FileSizeAndTime(*wide, length, time)) {
    whyNotOurs = "it is not a regular file";
    return false;
  }
  if (length == 0) return true;
  std::FILE* file = OpenFile(csvPath, "rb");
  if (file == nullptr) {
    whyNotOurs = "it cannot be read";
    return false;
  }
  std::string head(static_cast<size_t>(std::min<int64_t>(length, kAppendLookBytes)), '\0');
  std::string tail(head.size(), '\0');
  bool ok = std::fread(head.data(), 1, head.size(), file) == head.size();
  ok = ok && std::fseek(file, -static_cast<long>(tail.size()), SEEK_END) == 0 &&
       std::fread(tail.data(), 1, tail.size(), file) == tail.size();
  std::fclose(file);
  if (!ok) {
    whyNotOurs = "it cannot be read";
    return false;
  }
  std::string prefix;
  return SummaryIsOurs(head, tail, length, prefix, whyNotOurs);
}

std::string WholeResultCsv(std::string_view row) { return Heading() + std::string(row); }

std::string SummaryCSVPath(const char* folder, int32_t date) {
  char path[1024];
  const int n = std::snprintf(path, sizeof path, "%s_%06d_summary.csv", folder, static_cast<int>(date / 100));
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return std::string();
  return path;
}

bool IsSummaryPath(std::string_view path) {
  constexpr std::string_view kEnd = "_summary.csv";
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() <= kEnd.size() || name.front() != '_') return false;
  std::string_view end = name.substr(name.size() - kEnd.size());
  for (size_t i = 0; i < kEnd.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(end[i])) != kEnd[i]) return false;
  }
  std::string_view month = name.substr(1, name.size() - 1 - kEnd.size());
  return !month.empty() && month.find_first_not_of("-0123456789") == std::string_view::npos;
}

const std::string& ResultCsvHeadingLines() { return Heading(); }

const std::string& ResultCsvHeading() {
  static const std::string heading = [] {
    std::u16string line;
    for (const ResultColumn& column : ResultColumns()) {
      if (!line.empty()) line += u',';
      line += column.heading;
    }
    return Utf16ToCp932(line).value_or(std::string());
  }();
  return heading;
}

bool IsResultCsvHeading(std::string_view line) {
  const std::string& ours = ResultCsvHeading();
  return line.substr(0, ours.size()) == ours && (line.size() == ours.size() || line[ours.size()] == ',');
}
