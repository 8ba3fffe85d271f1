// The CSV writer's reading of numbers out of the report's texts: the unit
// letters of the activities and errors, the caesium total that takes its
// error's letter, and the density from the sample weight. The row goes to a
// real file and is read back as a spreadsheet would; the numbers are checked
// against the C library's reading where the text is a plain decimal number.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "output/result_csv.h"
#include "test/csv_reader.h"

namespace {

const std::string& CsvPath() {
  static const std::string path = MakeScratchFolder("csv") + "/report.csv";
  return path;
}

// A value as the report parser hands it over: no line end and no zero byte.
template <size_t N>
void Fill(FuzzedDataProvider& in, FixedText<N>& text) {
  std::string s = in.ConsumeRandomLengthString(N - 1);
  for (char& c : s) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  text.Assign(s);
}

// true when text, after leading blanks, is a decimal number as both readers
// agree on it: a sign, digits with an optional point, an optional exponent;
// or nothing that could start a number at all. Hexadecimal numbers and the
// words inf and nan are read by the C library alone.
bool PlainDecimal(std::string_view text) {
  for (char c : text) {
    if (std::strchr("xXiInN", c) != nullptr) return false;
  }
  return true;
}

std::string CString(std::string_view text) { return std::string(text); }

// "%f" of the C library's reading divided by the volume.
std::string CDensity(std::string_view weight, double volumeMl) {
  const std::string copy = CString(weight);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", std::strtod(copy.c_str(), nullptr) / volumeMl);
  return buf;
}

// The whole number that a text with a unit letter stands for, read by the C
// library; empty when it is no 64-bit integer.
std::string CWhole(std::string_view number, int64_t multiplier) {
  const std::string copy = CString(number);
  const double scaled = std::trunc(std::strtod(copy.c_str(), nullptr) * static_cast<double>(multiplier));
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return std::string();
  return std::to_string(static_cast<int64_t>(scaled));
}

bool IsWhole(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CheckExpanded(std::string_view text) {
  int64_t multiplier = -1;
  const std::string out = ExpandUnitSuffix(text, &multiplier);
  Check(multiplier == 1 || multiplier == 1000LL || multiplier == 1000000LL || multiplier == 1000000000LL ||
        multiplier == 1000000000000LL);
  if (multiplier == 1) {
    Check(out == text);
    return;
  }
  Check(out == text || IsWhole(out));
  const std::string_view number = text.substr(0, text.size() - 1);
  if (PlainDecimal(number)) {
    const std::string expected = CWhole(number, multiplier);
    Check(out == (expected.empty() ? std::string(text) : expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool cLocale = std::setlocale(LC_ALL, "C") != nullptr;
  (void)cLocale;
  FuzzedDataProvider in(data, size);
  MeasureInfo info;
  info.date = in.ConsumeIntegral<int32_t>();
  info.time = in.ConsumeIntegral<int32_t>();
  static const char* const kContainers[] = {"Marinelli_1l", "0.5l", "0.1l", "U8"};
  static const double kVolumes[] = {1000.0, 500.0, 100.0, 0.0};
  const size_t container = in.ConsumeIntegralInRange<size_t>(0, 3);
  info.container.Assign(kContainers[container]);
  Fill(in, info.sampleWeight);
  Fill(in, info.cesiumTotal);
  Fill(in, info.cesiumTotalErr);
  for (NuclideResult& n : info.nuclides) {
    Fill(in, n.activity);
    Fill(in, n.relErr);
    Fill(in, n.absErr);
  }
  // The temperature comes from a line of the spectrum file's head.
  std::string temperature = in.ConsumeRandomLengthString(64);
  for (char& c : temperature) {
    if (c == '\r' || c == '\n') c = ' ';
  }

  CheckExpanded(info.sampleWeight.view());
  CheckExpanded(info.cesiumTotalErr.view());
  for (const NuclideResult& n : info.nuclides) {
    CheckExpanded(n.activity.view());
    CheckExpanded(n.relErr.view());
    CheckExpanded(n.absErr.view());
  }

  std::remove(CsvPath().c_str());
  AppendResultRow(CsvPath().c_str(), BuildResultRow(info, temperature.c_str()));
  std::string bytes;
  if (std::FILE* file = std::fopen(CsvPath().c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
    std::fclose(file);
  }
  std::remove(CsvPath().c_str());
  const auto records = ReadCsvRecords(bytes);
  Check(records.has_value());
  Check(records->size() == 3);  // heading, separator line, the row
  const CsvRecord& row = (*records)[2];
  Check(row.size() == result_columns::kCount);

  // The density: column 40 (after the spectrum file's name).
  const std::string& density = row[39];
  if (kVolumes[container] == 0.0) {
    Check(density == "-");
  } else if (PlainDecimal(info.sampleWeight.view())) {
    Check(density == CDensity(info.sampleWeight.view(), kVolumes[container]));
  }
  // The caesium total: "-" for a total that begins with a minus sign, else
  // the text or the whole number its error's unit letter makes of it.
  const std::string_view total = info.cesiumTotal.view();
  if (!total.empty() && total[0] == '-') {
    Check(row[4] == "-");
  } else {
    Check(row[4] == total || IsWhole(row[4]) ||
          (!info.cesiumTotalErr.view().empty() && row[4] == std::string(total) + info.cesiumTotalErr.view().back()));
  }
  return 0;
}
