/*
 * Builds one month of a folder's measurement results as a single HTML page, with style and SVG
 * chart inline, and writes it to disk as a separate step. BuildMonthPage reads the folder once
 * through ReadFolderData, settles the month, collects pointers to that month's rows in time order
 * and hands them to the Append functions, which add their sections to one string. ValueOf and
 * SampleKind are shared by the table, the chart and the overview, so that these agree on a row's
 * value and group. Text from the files goes through HtmlEscape before it reaches the markup.
 */
#include "output/month_page.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "output/month_data.h"
#include "output/reference_levels.h"
#include "output/result_csv.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "text/fixed_text.h"
#include "text/narrow_path.h"
#include "report/systematic_name.h"
#include "text/text_utils.h"

namespace month_data {
namespace {

// Reads a whole field as a number: "12.5" gives 12.5, while "-", an empty field or "12.5 Bq" give
// none, because characters left after the number reject the text. The result does not depend on
// the locale.
std::optional<double> ReadNumber(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // std::from_chars takes a leading '-' but no '+', so a plus sign has to go first or "+3.2" would
  // count as no number.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Numbers are written with '.', whatever locale the front end has set.
std::string FormatNumber(double value, int precision = 6) {
  // At most six significant digits and no trailing zeros: 100 becomes "100", 0.25 stays "0.25",
  // and 1234567 turns into "1.23457e+06".
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("?");
}

// One decimal, for SVG coordinates and the Bq/kg figures. A value too long for the buffer gives
// "0" rather than a mark such as "?", since a coordinate attribute must hold a number.
std::string FormatFixed(double value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// An address for a path (UTF-16, either separator): relative to the page
// when it is, else a file address. Every byte outside the unreserved
// characters is percent-encoded, so that no name can end the attribute or
// turn into another address (a ':' would make a relative name a scheme).
std::string FileUrl(std::u16string_view path, bool relative = false) {
  // Separators are unified before encoding; a backslash left in would come out as %5C and no
  // longer divide folders.
  std::u16string slashed(path);
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  const std::string utf8 = Utf16ToUtf8Or(slashed, "");
  std::string url = relative ? "" : "file://";
  // A Windows path begins with its drive: file:///C:/...
  if (!relative && !utf8.empty() && utf8[0] != '/') url += '/';
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The ':' passes unencoded just at index 1 of an absolute path, where the drive letter's colon
    // stands. Elsewhere it becomes %3A.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/' || (c == ':' && i == 1 && !relative);
    if (plain) {
      url += static_cast<char>(c);
    } else {
      // Encoding works byte by byte on the UTF-8, high half first: a blank (0x20) gives %20 and 測
      // (E6 B8 AC) gives %E6%B8%AC.
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// ---------------------------------------------------------------- the page

std::string MonthTitle(int month) {
  // Zero stands for "no month found" in BuildMonthPage. Otherwise the number is yyyymm: 202405
  // gives 2024 / 5, without a leading zero on the month.
  if (month <= 0) return "（サマリなし）";
  return std::to_string(month / 100) + "年" + std::to_string(month % 100) + "月";
}

// Gives the group a sample belongs to. Chart panels, overview lines and reference levels are all
// looked up by this text, so a change here regroups all three: "玄米_A" and "玄米 B" both count as
// "玄米".
std::string SampleKind(std::string_view sample) {
  // The first word: up to a blank, an underscore (blanks the report had) or
  // an ideographic space.
  size_t end = sample.size();
  // find returns npos, the largest size_t, for a separator that does not occur, so min keeps the
  // earliest one found or the whole length.
  for (std::string_view sep : {std::string_view("_"), std::string_view(" "), std::string_view("\xE3\x80\x80")}) {
    end = std::min(end, sample.find(sep));
  }
  // A name that is empty or begins with a separator leaves nothing here and falls into the group
  // for samples without a name.
  std::string kind(Trim(sample.substr(0, end)));
  return kind.empty() ? std::string("（検体名なし）") : kind;
}

bool IsBelowLimit(std::string_view mark) { return Trim(mark) == "<"; }

// What a row measured: the total caesium in Bq (for a row below both
// detection limits, the limits' sum bounds it), and per kilogram where the
// report gives the sample's weight.
struct RowValue {
  // True when both nuclides carry the "<" mark; one detected nuclide is enough to make the row a
  // detected one.
  bool belowLimit = false;
  // None when the total cannot be read or is negative. Such a row is still counted and listed, but
  // it has no point in the chart.
  std::optional<double> bq;
  // Set only together with bq, and only for a weight above zero.
  std::optional<double> perKg;
};

// Indexes the row's fields without a bounds check, so the reader must have filled the summary's
// columns up to the highest one used here.
RowValue ValueOf(const Row& row) {
  RowValue v;
  v.belowLimit = IsBelowLimit(row.fields[kCs134Mark]) && IsBelowLimit(row.fields[kCs137Mark]);
  v.bq = ReadNumber(row.fields[kTotal]);
  // Without a readable total, the two limits are added as an upper bound: limits of 3.1 and 4.2 Bq
  // give 7.3 Bq. With one nuclide detected no such sum is made, and the row stays without a value.
  if (!v.bq && v.belowLimit) {
    auto a = ReadNumber(row.fields[kCs134]), b = ReadNumber(row.fields[kCs137]);
    if (a && b) v.bq = *a + *b;
  }
  // Comes before the weight is applied, so that a negative total yields no concentration either.
  if (v.bq && *v.bq < 0) v.bq.reset();
  // The weight is in grams, hence the factor 1000: 7.3 Bq in 500 g are 14.6 Bq/kg. The test for a
  // positive weight also keeps a zero from dividing.
  const std::optional<double> grams = ReadNumber(row.fields[kWeight]);
  if (v.bq && grams && *grams > 0) v.perKg = *v.bq * 1000.0 / *grams;
  return v;
}

// Above its kind's reference level: only a value that was detected and can
// be put per kilogram; a level is in Bq/kg and a count without a weight is
// no concentration.
bool AboveLevel(const RowValue& v, const ReferenceLevel* level) {
  // The comparison is strict: at a level of 100, a value of exactly 100 Bq/kg is not above it. A
  // missing level, whether no entry or an entry without a value, makes this false.
  return level != nullptr && level->level && !v.belowLimit && v.perKg && *v.perKg > *level->level;
}

// The density as a station reads it: three decimals, not the six the
// report's software writes.
std::string DensityText(std::string_view text) {
  // A density that is no number, such as "-", is shown as it stands in the summary instead of
  // being dropped.
  const std::optional<double> density = ReadNumber(text);
  if (!density) return std::string(Trim(text));
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, *density, std::chars_format::fixed, 3);
  return ec == std::errc() ? std::string(buf, ptr) : std::string(Trim(text));
}

std::string LevelText(const ReferenceLevel* level) {
  // Two cases read as "none" here: a kind with no entry at all, and one whose entry holds no
  // level.
  if (level == nullptr || !level->level) return "なし";
  return FormatNumber(*level->level) + " Bq/kg";
}

// A nuclide's value: "＜ 検出限界" with the limit when marked "<", else the
// activity with its error.
std::string NuclideCell(const Row& row, size_t markCol, size_t valueCol, size_t errCol) {
  const std::string_view mark = Trim(row.fields[markCol]);
  const std::string_view value = Trim(row.fields[valueCol]);
  const std::string_view err = Trim(row.fields[errCol]);
  // For a "<" mark the value column holds the detection limit, so it is shown in brackets as the
  // limit and the error column is left out.
  if (mark == "<") {
    return "<span class=\"nd\">＜ 検出限界</span>" +
           (value.empty() ? std::string() : "<span class=\"limit\">（" + HtmlEscape(value) + "）</span>");
  }
  // Another mark than "<" is kept in front of the value, so that nothing the report flagged gets
  // lost on the page.
  std::string cell;
  if (!mark.empty()) cell += HtmlEscape(mark) + " ";
  cell += HtmlEscape(value);
  // An error is shown only beside a value; "-" in either column means there is nothing to write
  // after "±".
  if (!err.empty() && err != "-" && !value.empty() && value != "-") cell += " <span class=\"err\">± " + HtmlEscape(err) + "</span>";
  return cell;
}

struct ChartPoint {
  double x;  // seconds from the month's start
  double value;
  bool belowLimit;
  // Goes into the marker's tooltip; AppendChart escapes it when it writes the title element.
  std::string label;  // UTF-8, unescaped
};

// Takes yyyymm and sets the length of the chart's time axis: 202402 gives 29, 202302 gives 28.
int DaysInMonth(int month) {
  const int y = month / 100, m = month % 100;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month 0 (no summary) lands here too. It must still give a positive number, because AppendChart
  // divides by the days' length in seconds.
  if (m < 1 || m > 12) return 31;
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// Finds a round distance between grid lines that splits the range into six parts or fewer. The
// range must be positive. The loops first bring step to a power of ten near it; for 100 that is
// 10, ten parts are too many, and the factor 2 gives 20 with five parts.
double NiceStep(double range) {
  double step = 1;
  while (step * 10 < range) step *= 10;
  while (step > range && step > 1e-9) step /= 10;
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    if (range / (step * f) <= 6) return step * f;
  }
  return step * 10;
}

// AppendChart picks by panel number modulo this array's size, while Marker repeats its shapes
// every four panels, so eight panels pass before a colour and shape pair returns.
const char* const kColors[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad", "#d35400", "#16808a", "#7f6a00", "#555555"};

// Returns an opening tag without its end, so that the caller can put a title inside. The caller
// must close it with the element name that belongs to the same series: circle for 0, rect for 1,
// polygon for 2 and 3, then over again.
std::string Marker(int series, double x, double y, bool belowLimit, const char* color) {
  // A hollow marker is filled with white rather than left transparent, which hides the trend line
  // behind it.
  const std::string fill = belowLimit ? "#ffffff" : color;
  const std::string common = " fill=\"" + fill + "\" stroke=\"" + color + "\" stroke-width=\"1.6\"";
  const std::string cls = belowLimit ? " class=\"pt nd\"" : " class=\"pt\"";
  const double r = 4.5;
  switch (series % 4) {
    case 0:
      return "<circle" + cls + " cx=\"" + FormatFixed(x) + "\" cy=\"" + FormatFixed(y) + "\" r=\"" + FormatFixed(r) +
             "\"" + common + ">";
    case 1:
      return "<rect" + cls + " x=\"" + FormatFixed(x - r) + "\" y=\"" + FormatFixed(y - r) + "\" width=\"" +
             FormatFixed(2 * r) + "\" height=\"" + FormatFixed(2 * r) + "\"" + common + ">";
    // The triangle and the diamond reach one unit further out than the circle's radius, as their
    // pointed shapes cover less area at the same size.
    case 2:
      return "<polygon" + cls + " points=\"" + FormatFixed(x) + "," + FormatFixed(y - r - 1) + " " +
             FormatFixed(x - r - 1) + "," + FormatFixed(y + r) + " " + FormatFixed(x + r + 1) + "," +
             FormatFixed(y + r) + "\"" + common + ">";
    default:
      return "<polygon" + cls + " points=\"" + FormatFixed(x) + "," + FormatFixed(y - r - 1) + " " +
             FormatFixed(x + r + 1) + "," + FormatFixed(y) + " " + FormatFixed(x) + "," + FormatFixed(y + r + 1) +
             " " + FormatFixed(x - r - 1) + "," + FormatFixed(y) + "\"" + common + ">";
  }
}

// One small panel per kind of sample, each with its own linear axis from 0:
// water or milk under 100 Bq stays readable beside soil of several kBq, and a
// value at its detection limit is drawn at that value, hollow.
void AppendChart(std::string& out, int month, const std::vector<const Row*>& rows, const ReferenceLevels& levels) {
  // Panels in the order their kind first appears.
  std::vector<std::string> kinds;
  // The map sorts its keys by their bytes, so the order of the panels is kept apart in kinds.
  std::map<std::string, std::vector<ChartPoint>> series;
  int unplotted = 0;
  // A kind is drawn in Bq/kg, against its reference level, when every row of
  // it has a weight; else in Bq, as the reports give it.
  std::map<std::string, bool> perKg;
  // The unit has to be settled over all rows before the first point is made: a single row without
  // a weight switches its whole panel to Bq, including points that come earlier.
  for (const Row* row : rows) {
    const RowValue v = ValueOf(*row);
    auto [it, added] = perKg.emplace(SampleKind(row->fields[kSample]), true);
    // Only a row with a value but no weight decides for Bq. A row without a value is not drawn, so
    // it leaves the unit alone.
    if (v.bq && !v.perKg) it->second = false;
  }
  for (const Row* row : rows) {
    const RowValue v = ValueOf(*row);
    const bool nd = v.belowLimit;
    if (!v.bq) {
      ++unplotted;
      continue;
    }
    const int day = row->date % 100;
    const int t = row->time;
    // Date yyyymmdd and time hhmmss are taken apart by digits: day 3 at 143015 gives 2 * 86400 +
    // 14 * 3600 + 30 * 60 + 15 = 225015 seconds. Day 1 at midnight is 0, the left edge.
    const double x = (day - 1) * 86400.0 + (t / 10000) * 3600.0 + (t / 100 % 100) * 60.0 + t % 100;
    const std::string kind = SampleKind(row->fields[kSample]);
    if (series.find(kind) == series.end()) kinds.push_back(kind);
    const bool inPerKg = perKg[kind];
    // Reading perKg without a test relies on the pass above: the flag stays true only if each row
    // of the kind that has a value has a concentration too.
    const double value = inPerKg ? *v.perKg : *v.bq;
    series[kind].push_back({x, value, nd,
                            row->fields[kDate] + " " + row->fields[kTime].substr(0, 5) + "  " +
                                row->fields[kMeasureNo] + "  " + row->fields[kSample] + "  " +
                                (nd ? "＜ 検出限界 " : "") + FormatNumber(value) + (inPerKg ? " Bq/kg" : " Bq")});
  }

  // Sizes in viewBox units, not pixels; the style scales the picture to the page. The margins
  // leave room for tick labels on the left, the title above and the day labels below.
  constexpr double kWidth = 960, kPanelH = 200, kLeft = 64, kRight = 14, kTop = 26, kBottom = 30;
  const int columns = kinds.size() > 1 ? 2 : 1;
  // Rounds up, so three kinds in two columns take two rows. With no kinds at all one row remains,
  // to give the "nothing to draw" message its space.
  const int panelRows = std::max<int>(1, static_cast<int>((kinds.size() + columns - 1) / columns));
  const double panelW = kWidth / columns;
  const double height = panelRows * kPanelH;
  const double plotW = panelW - kLeft - kRight, plotH = kPanelH - kTop - kBottom;
  const int days = DaysInMonth(month);
  const double span = days * 86400.0;

  out += "<figure class=\"chart\"><svg id=\"chart-svg\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  out += FormatFixed(kWidth) + " " + FormatFixed(height) + "\" role=\"img\" aria-label=\"総セシウム量の推移（検体の種類ごと）\">";
  out += "<rect x=\"0\" y=\"0\" width=\"" + FormatFixed(kWidth) + "\" height=\"" + FormatFixed(height) +
         "\" fill=\"#ffffff\"/>";
  if (series.empty()) {
    out += "<text x=\"" + FormatFixed(kWidth / 2) + "\" y=\"" + FormatFixed(height / 2) +
           "\" font-size=\"16\" text-anchor=\"middle\" fill=\"#888888\">グラフに描ける値がありません</text>";
  }
  for (size_t s = 0; s < kinds.size(); ++s) {
    const char* color = kColors[s % std::size(kColors)];
    std::vector<ChartPoint>& points = series[kinds[s]];
    // The trend line joins the points in this order, so they must run from left to right; points
    // of the same second keep the order of the rows.
    std::stable_sort(points.begin(), points.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    const bool inPerKg = perKg[kinds[s]];
    // Levels are in Bq/kg, so a panel drawn in Bq gets no level line.
    const ReferenceLevel* level = inPerKg ? LevelFor(levels, kinds[s]) : nullptr;
    const bool hasLevel = level != nullptr && level->level.has_value();
    const double levelValue = hasLevel ? *level->level : 0.0;
    double maxValue = 0;
    for (const ChartPoint& p : points) maxValue = std::max(maxValue, p.value);
    // The level stays in the panel even when the month stayed far below it:
    // how far below is what the chief reads.
    if (hasLevel) maxValue = std::max(maxValue, levelValue);
    // NiceStep needs a positive range. If all values are 0, step and top become 1, which keeps Y
    // from dividing by zero.
    const double step = maxValue > 0 ? NiceStep(maxValue) : 1;
    // The axis ends on a full step: a maximum of 37 has step 10 and top 40, a maximum of 100 has
    // step 20 and top 100. The small subtraction keeps rounding noise in the quotient from adding
    // an empty step.
    const double top = maxValue > 0 ? step * std::ceil(maxValue / step - 1e-9) : 1;
    // Panels fill from left to right, then downward; ox and oy are the upper left corner of the
    // plot area inside the panel's margins.
    const double ox = (s % columns) * panelW + kLeft, oy = (s / columns) * kPanelH + kTop;
    auto X = [&](double seconds) { return ox + seconds / span * plotW; };
    // SVG counts y downward, so the value is subtracted from the bottom edge: 0 lies on the axis
    // and top on the upper edge.
    auto Y = [&](double value) { return oy + plotH - value / top * plotH; };

    out += "<g class=\"panel\" data-kind=\"" + HtmlEscape(kinds[s]) + "\">";
    out += "<text x=\"" + FormatFixed(ox) + "\" y=\"" + FormatFixed(oy - 9) +
           "\" font-size=\"13\" font-weight=\"bold\" fill=\"" + color + "\">" + HtmlEscape(kinds[s]) + "（" +
           std::to_string(points.size()) + " 件）</text>";
    // The tolerance keeps the uppermost grid line when i * step ends a trace above top.
    for (int i = 0; i * step <= top + 1e-9; ++i) {
      const double v = i * step, y = Y(v);
      out += "<line x1=\"" + FormatFixed(ox) + "\" y1=\"" + FormatFixed(y) + "\" x2=\"" + FormatFixed(ox + plotW) +
             "\" y2=\"" + FormatFixed(y) + "\" stroke=\"#dddddd\"/>";
      out += "<text class=\"tick\" x=\"" + FormatFixed(ox - 5) + "\" y=\"" + FormatFixed(y + 4) +
             "\" text-anchor=\"end\" font-size=\"11\">" + FormatNumber(v) + "</text>";
    }
    // Ticks mark the beginnings of days, and the extra one after the last day closes the month.
    // The labels stand half a day further on, in the middle of their day, for day 1 and each fifth
    // day.
    for (int d = 1; d <= days + 1; ++d) {
      const double x = X((d - 1) * 86400.0);
      const bool labelled = d == 1 || d % 5 == 0;
      out += "<line x1=\"" + FormatFixed(x) + "\" y1=\"" + FormatFixed(oy + plotH) + "\" x2=\"" + FormatFixed(x) +
             "\" y2=\"" + FormatFixed(oy + plotH + (labelled ? 5 : 2)) + "\" stroke=\"#444444\"/>";
      if (d <= days && labelled) {
        out += "<text x=\"" + FormatFixed(X((d - 0.5) * 86400.0)) + "\" y=\"" + FormatFixed(oy + plotH + 17) +
               "\" text-anchor=\"middle\" font-size=\"11\">" + std::to_string(d) + "日</text>";
      }
    }
    out += "<line x1=\"" + FormatFixed(ox) + "\" y1=\"" + FormatFixed(oy) + "\" x2=\"" + FormatFixed(ox) + "\" y2=\"" +
           FormatFixed(oy + plotH) + "\" stroke=\"#444444\"/>";
    out += "<line x1=\"" + FormatFixed(ox) + "\" y1=\"" + FormatFixed(oy + plotH) + "\" x2=\"" +
           FormatFixed(ox + plotW) + "\" y2=\"" + FormatFixed(oy + plotH) + "\" stroke=\"#444444\"/>";
    out += "<text x=\"" + FormatFixed(ox + plotW) + "\" y=\"" + FormatFixed(oy - 9) +
           "\" font-size=\"11\" text-anchor=\"end\" fill=\"#444444\">" + (inPerKg ? "Bq/kg" : "Bq") + "</text>";
    // Drawn before the trend line and the markers, which therefore lie on top of the level.
    if (hasLevel) {
      const double y = Y(levelValue);
      out += "<line class=\"level\" data-level=\"" + FormatNumber(levelValue) + "\" x1=\"" + FormatFixed(ox) +
             "\" y1=\"" + FormatFixed(y) + "\" x2=\"" + FormatFixed(ox + plotW) + "\" y2=\"" + FormatFixed(y) +
             "\" stroke=\"#c0392b\" stroke-width=\"1.4\" stroke-dasharray=\"6 3\"/>";
      out += "<text x=\"" + FormatFixed(ox + 4) + "\" y=\"" + FormatFixed(y - 3) +
             "\" font-size=\"10\" fill=\"#c0392b\">基準値 " + FormatNumber(levelValue) + " Bq/kg</text>";
    }
    if (points.size() > 1) {
      out += "<polyline fill=\"none\" stroke=\"" + std::string(color) +
             "\" stroke-width=\"1.2\" stroke-opacity=\"0.6\" points=\"";
      // Points below the detection limits are joined as well, at the height of their limit.
      for (const ChartPoint& p : points) out += FormatFixed(X(p.x)) + "," + FormatFixed(Y(p.value)) + " ";
      out += "\"/>";
    }
    for (const ChartPoint& p : points) {
      out += Marker(static_cast<int>(s), X(p.x), Y(p.value), p.belowLimit, color);
      out += "<title>" + HtmlEscape(p.label) + "</title></";
      // Closes the tag that Marker left open. The choice must follow the switch in Marker, or the
      // SVG elements no longer nest.
      out += (s % 4 == 0) ? "circle>" : (s % 4 == 1) ? "rect>" : "polygon>";
    }
    out += "</g>";
  }
  out += "</svg><figcaption><ul class=\"legend\">";
  out += "<li>各グラフは検体の種類ごとに縦軸（総セシウム量、0 から）が違います。全件に検体重量がある種類は Bq/kg で基準値の線（赤の破線）とともに、ない種類は Bq で描きます。横軸は測定日（" +
         HtmlEscape(MonthTitle(month)) + "）。</li>";
  // Series 0 makes Marker return a circle, which is why a fixed circle end tag fits here.
  out += "<li><svg width=\"14\" height=\"14\" viewBox=\"0 0 14 14\">" + Marker(0, 7, 7, true, "#333333") +
         "</circle></svg> 白抜き: Cs-134 と Cs-137 がともに検出限界未満（検出限界の値で描画）</li>";
  out += "</ul>";
  // Rows left out of the panels are counted on the page, so that the point counts in the panel
  // titles can be reconciled with the number of rows.
  if (unplotted > 0) {
    out += "<p class=\"note\">総セシウム量が数値でない " + std::to_string(unplotted) + " 件はグラフにありません。</p>";
  }
  out += "</figcaption></figure>";
}

// The class names and ids here are those written by the Append functions, NuclideCell and the
// signature box; renaming one means changing both places. The text goes into the page unescaped.
const char kStyle[] = R"(
@page {
  size: A4 landscape; margin: 10mm 10mm 12mm;
  /* Page numbers on paper: Chromium draws the page margin boxes since
     version 131, and a station prints with Chromium's "Save as PDF". */
  @bottom-right { content: counter(page) " / " counter(pages); font-size: 8pt; color: #444; }
}
* { box-sizing: border-box; }
body { font-family: "Noto Sans CJK JP", "IPAexGothic", "IPAPGothic", "IPAGothic", "Yu Gothic", "Meiryo", sans-serif;
       font-size: 10.5pt; color: #111; margin: 16px; line-height: 1.45; }
h1 { font-size: 16pt; margin: 0 0 4px; }
h2 { font-size: 13pt; border-bottom: 2px solid #1f5fa8; padding-bottom: 2px; margin: 18px 0 8px; }
h3 { font-size: 11pt; margin: 10px 0 4px; }
.meta { color: #444; margin: 0; font-size: 9.5pt; }
table { border-collapse: collapse; width: 100%; font-size: 9.5pt; }
th, td { border: 1px solid #999; padding: 2px 5px; vertical-align: top; }
th { background: #e8eef6; font-weight: bold; text-align: center; }
td.num { text-align: right; white-space: nowrap; }
td.date, td.time, td.no { white-space: nowrap; }
td.sample { min-width: 7em; }
td.sample .cut { max-width: 16em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
tr.above td { background: #fdecea; }
.above-mark { color: #b0281a; font-weight: bold; font-size: 8.5pt; }
header { overflow: hidden; }
table.sign { float: right; width: auto; margin: 0 0 6px 16px; font-size: 9pt; }
table.sign td.sign-date { width: 10em; height: 2em; vertical-align: middle; text-align: right; white-space: nowrap; }
table.sign td.sign-name { height: 4.2em; }
table#kinds { width: auto; min-width: 60%; }
ul.facts { list-style: none; padding: 0; margin: 0 0 6px; display: flex; flex-wrap: wrap; gap: 2px 24px; font-size: 11pt; }
li.check a { color: #b0281a; font-weight: bold; }
.bad-levels { color: #b0281a; font-size: 9pt; margin: 2px 0; }
td.spectrum, td.no { white-space: nowrap; font-size: 8.5pt; }
.detail { color: #666; font-size: 8pt; }
tr.nd td.total { background: #f3f3f3; }
.nd { color: #555; }
.limit, .err { color: #555; font-size: 8.5pt; }
.figure, figure.chart { margin: 0; }
figure.chart svg#chart-svg { width: 100%; max-width: 960px; height: auto; border: 1px solid #ccc; }
ul.legend { list-style: none; padding: 0; margin: 4px 0; display: flex; flex-wrap: wrap; gap: 4px 18px; font-size: 9.5pt; }
ul.legend svg { vertical-align: -2px; }
.note { color: #444; font-size: 9pt; margin: 2px 0; }
section.attention-group ul { margin: 2px 0 6px; padding-left: 22px; }
.bad-text { font-family: monospace; font-size: 8.5pt; color: #444; word-break: break-all; }
.none { color: #2e8b57; }
a { color: #1f5fa8; }
@media print {
  body { margin: 0; font-size: 9pt; line-height: 1.3; }
  table { font-size: 8pt; }
  th, td { padding: 1px 4px; }
  td.sample .cut { max-width: 13em; }
  a { color: inherit; text-decoration: none; }
  thead { display: table-header-group; }
  tr, figure.chart, section.attention-group { break-inside: avoid; page-break-inside: avoid; }
  figure.chart svg#chart-svg { border: none; }
  h2 { break-after: avoid; page-break-after: avoid; }
}
)";

// A link that survives moving the archive or opening it from another PC: the
// folder's files seen from the page.
std::string PdfLink(const FolderData& data, const std::u16string& name) {
  // The file name is appended directly, so either prefix must end with its separator. An empty
  // fromPage is still a value and gives the bare name; only a missing one leads to the absolute
  // address.
  return data.fromPage ? FileUrl(*data.fromPage + name, true) : FileUrl(data.folderWide + name);
}

// Writes one line per row in the order given. The heading, the cells of a row and the colspan of
// the empty line must all keep to the same twelve columns.
void AppendTable(std::string& out, const std::vector<const Row*>& rows, const FolderData& data,
                 const ReferenceLevels& levels) {
  out += "<table id=\"rows\"><thead><tr><th>測定日</th><th>時刻</th><th>測定No</th><th>検体</th>"
         "<th>総セシウム量 [Bq]</th><th>総セシウム [Bq/kg]</th><th>Cs-134 [Bq]</th><th>Cs-137 [Bq]</th>"
         "<th>測定時間 [秒]</th><th>容器</th><th>密度 [g/ml]</th><th>スペクトル</th></tr></thead><tbody>";
  if (rows.empty()) out += "<tr><td colspan=\"12\" class=\"empty\">この月の行はありません。</td></tr>";
  for (const Row* row : rows) {
    const auto& f = row->fields;
    const RowValue value = ValueOf(*row);
    const bool nd = value.belowLimit;
    const bool above = AboveLevel(value, LevelFor(levels, SampleKind(f[kSample])));
    out += nd ? "<tr class=\"nd\">" : above ? "<tr class=\"above\">" : "<tr>";
    out += "<td class=\"date\">" + HtmlEscape(f[kDate]) + "</td>";
    out += "<td class=\"time\">" + HtmlEscape(f[kTime]) + "</td>";
    out += "<td class=\"no\">";
    // The index points into the pdfs of the same FolderData the row came from; a negative one
    // means no report was found, and the number is shown without a link.
    if (row->pdf >= 0) {
      out += "<a href=\"" + HtmlEscape(PdfLink(data, data.pdfs[row->pdf].name)) + "\">" +
             HtmlEscape(f[kMeasureNo]) + "</a>";
    } else {
      out += HtmlEscape(f[kMeasureNo]);
    }
    // A long name is cut on one line, whole in its title: a wrapped name
    // made every row two or three lines high on paper.
    out += "</td><td class=\"sample\" title=\"" + HtmlEscape(f[kSample]) + "\"><div class=\"cut\">" +
           HtmlEscape(f[kSample]) + "</div></td>";
    out += "<td class=\"num total\">";
    if (nd) out += "<span class=\"nd\">＜ 検出限界</span> <span class=\"limit\">";
    // Shows the summary's own text rather than the number ValueOf worked out. Where the total is
    // no number and the two limits were added instead, that sum shows up only in the Bq/kg column.
    out += HtmlEscape(f[kTotal]);
    const std::string_view err = Trim(f[kTotalErr]);
    if (!err.empty() && err != "-" && Trim(f[kTotal]) != "-") out += " <span class=\"err\">± " + HtmlEscape(err) + "</span>";
    if (nd) out += "</span>";
    out += "</td><td class=\"num per-kg\">";
    // The cell stays empty without a usable weight. For a row below both limits the figure is a
    // bound, so it gets the "＜" sign.
    if (value.perKg) {
      if (nd) out += "<span class=\"limit\">＜ ";
      out += FormatFixed(*value.perKg);
      if (nd) out += "</span>";
      if (above) out += " <span class=\"above-mark\">基準値超過</span>";
    }
    out += "</td><td class=\"num cs134\">" + NuclideCell(*row, kCs134Mark, kCs134, kCs134AbsErr) + "</td>";
    out += "<td class=\"num cs137\">" + NuclideCell(*row, kCs137Mark, kCs137, kCs137AbsErr) + "</td>";
    out += "<td class=\"num\">" + HtmlEscape(f[kDuration]) + "</td>";
    out += "<td>" + HtmlEscape(f[kContainer]) + "</td>";
    out += "<td class=\"num\">" + HtmlEscape(DensityText(f[kDensity])) + "</td>";
    out += "<td class=\"spectrum\">" + HtmlEscape(f[kSpectrum]) + "</td></tr>";
  }
  out += "</tbody></table>";
}

// The month in a few lines for the chief: how many, how many to check, and
// per kind of sample the count, the maximum, how many below the detection
// limits and how many above the reference level.
void AppendOverview(std::string& out, const std::vector<const Row*>& rows, int attention,
                    const ReferenceLevels& levels, const std::string& levelsFile) {
  // The tallies for one kind of sample. maxPerKg, maxBq, above and withoutWeight cover detected
  // rows only.
  struct Kind {
    std::string name;
    int count = 0, belowLimit = 0, above = 0, withoutWeight = 0;
    std::optional<double> maxPerKg, maxBq;
  };
  std::vector<Kind> kinds;
  for (const Row* row : rows) {
    const std::string name = SampleKind(row->fields[kSample]);
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.name == name; });
    // Adding at the end keeps the kinds in order of first appearance, as in the chart. The
    // returned iterator is needed, since growing the vector can invalidate older ones.
    if (it == kinds.end()) it = kinds.insert(kinds.end(), Kind{name});
    const RowValue v = ValueOf(*row);
    ++it->count;
    if (v.belowLimit) {
      ++it->belowLimit;
      // A row below both limits is counted and nothing more: its value is a bound, and letting it
      // through could make a detection limit the month's maximum.
      continue;
    }
    if (AboveLevel(v, LevelFor(levels, name))) ++it->above;
    // The first value starts the maximum through value_or, so no artificial starting number is
    // needed.
    if (v.perKg) it->maxPerKg = std::max(it->maxPerKg.value_or(*v.perKg), *v.perKg);
    if (v.bq) it->maxBq = std::max(it->maxBq.value_or(*v.bq), *v.bq);
    if (v.bq && !v.perKg) ++it->withoutWeight;
  }
  int total = 0, belowLimit = 0, above = 0;
  for (const Kind& k : kinds) total += k.count, belowLimit += k.belowLimit, above += k.above;

  out += "<section id=\"overview\"><h2>概要</h2><ul class=\"facts\">";
  out += "<li>測定 <b id=\"measurement-count\">" + std::to_string(total) + "</b> 件（Cs-134・Cs-137 とも検出限界未満 " +
         std::to_string(belowLimit) + " 件）</li>";
  out += "<li>基準値超過 <b id=\"above-count\">" + std::to_string(above) + "</b> 件</li>";
  out += attention > 0 ? "<li class=\"check\"><a href=\"#attention\">確認が必要なもの <b id=\"attention-count\">" +
                             std::to_string(attention) + "</b> 件</a></li>"
                       : "<li class=\"none\">確認が必要なもの <b id=\"attention-count\">0</b> 件</li>";
  out += "</ul><table id=\"kinds\"><thead><tr><th>検体の種類</th><th>件数</th><th>最大（検出値）</th>"
         "<th>検出限界未満</th><th>基準値</th><th>基準値超過</th></tr></thead><tbody>";
  for (const Kind& k : kinds) {
    const ReferenceLevel* level = LevelFor(levels, k.name);
    // Bq/kg takes precedence as soon as one detected row of the kind has a weight; the maximum in
    // Bq is shown only if none has. With nothing detected the cell holds "-".
    std::string max = k.maxPerKg ? FormatFixed(*k.maxPerKg) + " Bq/kg" : k.maxBq ? FormatNumber(*k.maxBq) + " Bq" : "-";
    std::string aboveCell = std::to_string(k.above);
    // A count without a weight has no concentration to hold against a level.
    if (level != nullptr && level->level && k.withoutWeight > 0) {
      aboveCell += "<span class=\"note\">（重量なし " + std::to_string(k.withoutWeight) + " 件は比較できません）</span>";
    }
    out += std::string(k.above > 0 ? "<tr class=\"above\">" : "<tr>") + "<td>" + HtmlEscape(k.name) +
           "</td><td class=\"num\">" + std::to_string(k.count) + "</td><td class=\"num\">" + max +
           "</td><td class=\"num\">" + std::to_string(k.belowLimit) + "</td><td class=\"num\">" +
           LevelText(level) + "</td><td class=\"num\">" + aboveCell + "</td></tr>";
  }
  out += "</tbody></table>";
  // Says which levels the page was judged by, so that a printed copy can be understood without the
  // settings file.
  out += "<p class=\"note\" id=\"levels-source\">基準値: " +
         (levels.fileRead ? HtmlEscape(levelsFile) + " の設定（ない種類は既定値）"
                          : std::string("既定値（一般食品 100、牛乳・乳児用食品 50、飲料水 10 Bq/kg、土壌はなし）。") +
                                HtmlEscape(levelsFile) + " で変えられます") +
         "。基準値超過は検体重量のある検出値を Bq/kg にして比べています。</p>";
  // Lines of the levels file that could not be used are shown beside the results they affect, with
  // number, reason and text.
  if (!levels.badLines.empty()) {
    out += "<ul id=\"bad-levels\" class=\"bad-levels\">";
    for (const BadLevelLine& bad : levels.badLines) {
      out += "<li>" + HtmlEscape(levelsFile) + " " + std::to_string(bad.line) + " 行目: " + HtmlEscape(bad.reason) +
             "（この行は使っていません）<div class=\"bad-text\">" + HtmlEscape(bad.text) + "</div></li>";
    }
    out += "</ul>";
  }
  out += "</section>\n";
}

// Where the chief and whoever checked first sign the printed month.
const char kSignBox[] =
    "<table id=\"sign\" class=\"sign\"><thead><tr><th></th><th>確認</th><th>承認</th></tr></thead><tbody>"
    "<tr><th>日付</th><td class=\"sign-date\">　　年　　月　　日</td><td class=\"sign-date\">　　年　　月　　日</td></tr>"
    "<tr><th>署名</th><td class=\"sign-name\"></td><td class=\"sign-name\"></td></tr></tbody></table>";

// Rows without a spectrum file beside their PDF (or, when the PDF is not
// found, without a spectrum named in the row).
bool LacksSpectrum(const Row& row, const FolderData& data) {
  // A report processed with pairing off has "-" for the spectrum's
  // temperature: it was never meant to have a spectrum file.
  if (Trim(row.fields[kTemperature]) == "-") return false;
  // With a report found, the file beside it decides and the name in the row is not consulted.
  if (row.pdf >= 0) return !data.pdfs[row.pdf].hasSpectrum;
  const std::string_view spectrum = Trim(row.fields[kSpectrum]);
  return spectrum.empty() || spectrum == "-";
}

// Returns finished markup with every field already escaped; callers must not escape it again.
std::string RowLabel(const Row& row) {
  return HtmlEscape(row.fields[kDate]) + " " + HtmlEscape(row.fields[kTime]) + " <b>" +
         HtmlEscape(row.fields[kMeasureNo]) + "</b> " + HtmlEscape(row.fields[kSample]) +
         " <span class=\"where\">（" + HtmlEscape(row.file) + " " + std::to_string(row.line) + " 行目）</span>";
}

// Writes the list of things to check and returns the number of its entries. Entries are not
// distinct rows: one row can lack its spectrum and be a duplicate as well, and then counts twice.
// Some groups look at the chosen month, others at the whole folder.
int AppendAttention(std::string& out, int month, const std::vector<const Row*>& monthRows, const FolderData& data,
                    const MonthPageSettings& settings) {
  int count = 0;
  // The groups are collected here first, because the section's heading states the total, which is
  // known only after the last group.
  std::string body;
  // Adds one group, or nothing when it has no items. Title and items go in as markup, so whatever
  // comes from files must be escaped before it is passed. The items vector is reused, and each
  // group has to clear it first.
  auto group = [&](const char* id, const std::string& title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    count += static_cast<int>(items.size());
    body += "<section class=\"attention-group\" id=\"" + std::string(id) + "\"><h3>" + title + "（" +
            std::to_string(items.size()) + " 件）</h3><ul>";
    for (const std::string& item : items) body += "<li>" + item + "</li>";
    body += "</ul></section>";
  };

  std::vector<std::string> items;
  for (const Row* row : monthRows) {
    if (LacksSpectrum(*row, data)) items.push_back(RowLabel(*row));
  }
  group("no-spectrum", "スペクトルファイル（.ats）がない行", items);

  // One measurement in several rows: the same report processed more than
  // once, which totals in a spreadsheet would count several times.
  items.clear();
  // Number, date, time and duration together identify a measurement; the number alone would also
  // join different measurements that share it.
  std::map<std::tuple<std::string, int, int, std::string>, std::vector<const Row*>> sameMeasurement;
  for (const Row* row : monthRows) {
    sameMeasurement[{row->fields[kMeasureNo], row->date, row->time, std::string(Trim(row->fields[kDuration]))}]
        .push_back(row);
  }
  for (const Row* row : monthRows) {
    auto& rows = sameMeasurement[{row->fields[kMeasureNo], row->date, row->time,
                                  std::string(Trim(row->fields[kDuration]))}];
    // Reports each set once, at its first row in the month's order. Three rows with the same key
    // give one entry that names all three lines.
    if (rows.size() < 2 || rows.front() != row) continue;
    std::string lines;
    for (const Row* r : rows) lines += (lines.empty() ? "" : "、") + std::to_string(r->line);
    items.push_back(RowLabel(*row) + " が " + std::to_string(rows.size()) + " 行あります <span class=\"where\">（" +
                    HtmlEscape(row->file) + " " + lines + " 行目）</span>");
  }
  group("duplicates", "同じ測定の行が複数ある（同じ報告書を2回以上処理しました。集計では1回だけ数えてください）", items);

  // Reports the last run took that already had the name the processing
  // gives: processed before, they moved to another variant of their name and
  // added a row again.
  items.clear();
  {
    // Both names a row's report could have been given are collected, so a report is recognised
    // whichever of the two rename modes named it.
    std::set<std::string> bases;
    for (const Row* row : monthRows) {
      bases.insert(NumberName(row->measureNoCp932));
      bases.insert(DateTimeName(row->date, row->time));
    }
    for (const std::string& stem : data.processedStems) {
      const std::string_view base = WithoutBranchNumber(stem);
      // The stem is compared as it is and without its branch number, and then against each base
      // through HadSystematicName. One match is enough, and the stem is listed once.
      bool had = bases.count(stem) != 0 || bases.count(std::string(base)) != 0;
      for (const std::string& b : bases) had = had || HadSystematicName(stem, b);
      if (had) items.push_back("<b>" + HtmlEscape(stem) + ".pdf</b>");
    }
  }
  group("processed-again", "処理済みの名前のまま再び処理された PDF（" + HtmlEscape(data.logName) + "）", items);

  items.clear();
  // Goes through all rows of the folder: those without a date belong to no month and are missing
  // from monthRows, so they appear whichever month is shown.
  for (const Row& row : data.rows) {
    if (row.fileMonth == 0) items.push_back(RowLabel(row));
  }
  group("no-date", "測定日が読めなかった行（_000000_summary.csv）", items);

  items.clear();
  // Also covers the whole folder, as a report without a row has no measurement date that could
  // place it in a month.
  for (const Pdf& pdf : data.pdfs) {
    // A PDF with a spectrum copy of its own name was processed under the name
    // it had; its row cannot be told from the name alone.
    if (pdf.claimed || pdf.hasSpectrum) continue;
    const std::string name = Utf16ToUtf8Or(pdf.name, "?");
    items.push_back("<a href=\"" + HtmlEscape(PdfLink(data, pdf.name)) + "\">" + HtmlEscape(name) +
                    "</a>");
  }
  group("unprocessed", "サマリに行のない PDF（未処理）", items);

  items.clear();
  // Both numbers are yyyymm, so they compare in calendar order: for the page of 202405 a failure
  // of 202404 is left out, while those of 202405 and 202406 stay. With month 0 none is left out.
  for (const Failure& f : data.failures) {
    // A run before the month cannot have failed one of its reports; one in
    // it or after may have, and a failure still standing needs a look.
    if (f.month < month) continue;
    // The failure in words; its detail only for whoever digs.
    items.push_back("<b>" + HtmlEscape(f.report) + "</b> " + HtmlEscape(f.words) +
                    (f.detail.empty() ? std::string() : " <span class=\"detail\">" + HtmlEscape(f.detail) + "</span>") +
                    (f.when.empty() ? std::string() : " <span class=\"where\">" + HtmlEscape(f.when) + "</span>"));
  }
  group("failed", "この月の実行で処理に失敗した報告書", items);

  items.clear();
  for (const BadRow& bad : data.badRows) {
    items.push_back(HtmlEscape(bad.file) + " " + std::to_string(bad.line) + " 行目: " + HtmlEscape(bad.reason) +
                    "<div class=\"bad-text\">" + HtmlEscape(bad.text) + "</div>");
  }
  // Notes on whole files share the group with single bad lines and are counted with them.
  for (const FileNote& note : data.fileNotes) items.push_back(HtmlEscape(note.file) + ": " + HtmlEscape(note.text));
  group("bad-rows", "読めなかった行・ファイル", items);

  // Happens when the settings name a month the folder has no summary for; a month BuildMonthPage
  // picks by itself comes from this very list.
  if (month > 0 && std::find(data.months.begin(), data.months.end(), month) == data.months.end()) {
    char name[32];
    std::snprintf(name, sizeof name, "_%06d_summary.csv", month);
    group("no-summary", "サマリがありません",
          {HtmlEscape(MonthTitle(month)) + " のサマリ " + std::string(name) + " がこのフォルダにありません。"});
  }

  out += "<section id=\"attention\"><h2>確認が必要なもの（" + std::to_string(count) + " 件）</h2>";
  if (count == 0) out += "<p class=\"none\">確認が必要なものはありません。</p>";
  out += body;
  // Three cases: a log was read, and the note says whether it covers this folder; a log path was
  // set but no log name came back; or no path was set, and nothing is said about a log.
  if (!data.logName.empty()) {
    const std::string name = HtmlEscape(data.logName);
    out += data.logCoversFolder ? "<p class=\"note\">前回の実行ログ（" + name + "）にはこのフォルダの報告書が含まれています。</p>"
                                : "<p class=\"note\">前回の実行ログ（" + name + "）はこのフォルダの報告書を含みません。</p>";
  } else if (!settings.logPath.empty()) {
    out += "<p class=\"note\">前回の実行ログに報告書の処理はありません。</p>";
  }
  out += "</section>";
  return count;
}

}  // namespace
}  // namespace month_data

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  // The caller must pass an index inside the text, since the first byte is read before any length
  // check.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = b(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    // The narrowed ranges refuse overlong forms: E0 80 80 fails, as its second byte must be at
    // least A0. For four bytes F0 does the same, and F4 keeps the value within U+10FFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length test must come first; it keeps a sequence cut off at the end of the text from being
  // read past it.
  if (i + n > text.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

// Makes text fit for element content and for attributes in either kind of quotes. It is not
// idempotent: a second pass would turn "&amp;" into "&amp;amp;".
std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 16);
  // The loop header does not advance; each path moves i itself, by one byte or by a whole
  // sequence. After a bad byte reading resumes at the next one, so E6 B8 followed by "A" gives two
  // replacement characters and then "A".
  for (size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    const size_t n = Utf8SequenceAt(utf8, i);
    if (n == 0) {
      // Bytes that are no UTF-8 (a file in another encoding) show as one
      // replacement character each, never as a broken page.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(utf8.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters have no place in a page.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

// 202405 gives "_202405_report.html"; a month of 0 is padded to "_000000_report.html".
std::string MonthPageFileName(int month) {
  char name[32];
  std::snprintf(name, sizeof name, "_%06d_report.html", month);
  return name;
}

// Returns 0 with page filled, or -1 when the folder cannot be read, in which case page is left as
// it was.
int BuildMonthPage(const MonthPageSettings& settings, MonthPage& page) {
  using namespace month_data;
  FolderData data;
  if (ReadFolderData(settings, data) != 0) return -1;

  int month = settings.month;
  if (month == 0) {
    // The months are in ascending order, so the last one that is not 0 is the newest. If there is
    // none, month stays 0 and the page is built without rows.
    for (int m : data.months) {
      if (m != 0) month = m;
    }
  }
  // These pointers refer to elements of data.rows, which must not be changed while the page is
  // being built.
  std::vector<const Row*> monthRows;
  for (const Row& row : data.rows) {
    if (month != 0 && row.fileMonth == month) monthRows.push_back(&row);
  }
  // Sorts by date, then time; rows of the same second keep the order in which they were read.
  std::stable_sort(monthRows.begin(), monthRows.end(), [](const Row* a, const Row* b) {
    return std::make_pair(a->date, a->time) < std::make_pair(b->date, b->time);
  });

  const std::string folderText = HtmlEscape(Cp932ToUtf8Lossy(settings.folder));
  const LocalTime now = GetLocalTime();
  char made[64];
  std::snprintf(made, sizeof made, "%04d/%02d/%02d %02d:%02d", now.year, now.month, now.day, now.hour, now.minute);

  std::string out;
  // A rough estimate of the finished size that spares repeated copying; a longer page still grows
  // as needed.
  out.reserve(4096 + monthRows.size() * 900);
  out += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>測定結果のまとめ " + HtmlEscape(MonthTitle(month)) + "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header>";
  out += kSignBox;
  out += "<h1>測定結果のまとめ " + HtmlEscape(MonthTitle(month)) + "</h1>";
  out += "<p class=\"meta\">フォルダ: <span id=\"folder\">" + folderText + "</span>　作成: " + made + "</p>";
  int nd = 0;
  for (const Row* row : monthRows) {
    // The same condition as belowLimit in ValueOf, so that this line and the overview give the
    // same number.
    if (IsBelowLimit(row->fields[kCs134Mark]) && IsBelowLimit(row->fields[kCs137Mark])) ++nd;
  }
  out += "<p class=\"meta\">測定 " + std::to_string(monthRows.size()) + " 件（うち Cs-134・Cs-137 とも検出限界未満 " +
         std::to_string(nd) + " 件）";
  std::string others;
  for (int m : data.months) {
    if (m != 0 && m != month) others += (others.empty() ? "" : "、") + MonthTitle(m);
  }
  if (!others.empty()) out += "　このフォルダの他の月: " + HtmlEscape(others);
  out += "</p></header>\n";

  // What needs checking comes right after the summary that counts it, not
  // after pages of rows.
  const ReferenceLevels levels = ReadReferenceLevels(settings.levelsPath);
  const std::string levelsFile =
      settings.levelsPath.empty() ? std::string(kReferenceLevelsFileName) : Cp932ToUtf8Lossy(settings.levelsPath);
  // Built in a string of its own, because the overview stands before this section but needs its
  // count.
  std::string attentionSection;
  const int attention = AppendAttention(attentionSection, month, monthRows, data, settings);
  AppendOverview(out, monthRows, attention, levels, levelsFile);
  out += attentionSection;
  out += "\n<section id=\"trend\"><h2>総セシウム量の推移（検体の種類ごと）</h2>";
  AppendChart(out, month, monthRows, levels);
  out += "</section>\n<section id=\"summary\"><h2>測定一覧</h2>";
  AppendTable(out, monthRows, data, levels);
  out += "</section>\n</body>\n</html>\n";

  // The result is filled in only now, after everything is built; html is moved, so out must not be
  // used afterwards.
  page.html = std::move(out);
  page.month = month;
  page.rowCount = static_cast<int>(monthRows.size());
  page.attentionCount = attention;
  return 0;
}

// Returns 0, kMonthPageExists when createNew meets an existing file, or -1 for other failures.
// Without createNew an existing page is overwritten.
int WriteMonthPage(const char* cp932Path, const std::string& html, bool createNew) {
  // Cleared so that an EEXIST left by an earlier call cannot be taken for the reason this one
  // failed.
  errno = 0;
  // The "x" lets opening and the check for an existing file happen in one step, so no file created
  // in between gets overwritten.
  std::FILE* file = OpenFile(cp932Path, createNew ? "wbx" : "wb");
  if (file == nullptr) return createNew && errno == EEXIST ? kMonthPageExists : -1;
  const bool written = std::fwrite(html.data(), 1, html.size(), file) == html.size();
  // Closing runs even after a failed write, so the handle is released. Its result counts too,
  // because buffered data may reach the disk only here and a full disk can show up this late.
  const bool closed = std::fclose(file) == 0;
  return written && closed ? 0 : -1;
}
