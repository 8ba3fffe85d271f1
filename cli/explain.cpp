#include "cli/explain.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/file.h"
#include "output/result_csv.h"
#include "process/failure_text.h"
#include "report/report_parser.h"
#include "report/value_check.h"

namespace {

std::string ToUtf8(std::string_view cp932) {
  if (auto wide = Cp932ToUtf16(cp932)) {
    if (auto utf8 = Utf16ToUtf8(*wide)) return *utf8;
  }
  // Show what the report really holds rather than a guess at its characters.
  std::string shown;
  for (char c : cp932) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return shown;
}

// The values written with a unit letter ("0.26k") are shown with the whole
// number the summary gets for them: a reader checks the one against the other.
template <size_t N>
void PrintText(std::ostream& out, const std::string& name, const FixedText<N>& text, bool withWhole = false,
               std::string_view unitOf = {}) {
  out << name << '\t' << ToUtf8(text.view());
  if (withWhole && !text.empty()) {
    // The total takes its error's unit, as the summary writes it.
    int64_t multiplier = 1;
    const std::string unit = unitOf.empty() ? std::string() : std::string(1, unitOf.back());
    const std::string whole = ExpandUnitSuffix(text.str() + unit, &multiplier);
    if (multiplier != 1) out << "（= " << whole << "）";
  }
  out << '\n';
}

// The field names as the program's sources call them, or, for a Japanese
// reader, as the summary's headings do.
struct FieldLabels {
  const char* date;
  const char* time;
  const char* measureNo;
  const char* sampleInfo;
  const char* cesiumTotal;
  const char* cesiumTotalErr;
  const char* container;
  const char* durationSec;
  const char* sampleWeight;
  const char* spectrumName;
  const char* nuclide[7];
  const char* searchedPeak;
};

constexpr FieldLabels kSourceLabels = {
    "date", "time", "measureNo", "sampleInfo", "cesiumTotal", "cesiumTotalErr", "container", "durationSec",
    "sampleWeight", "spectrumName",
    {"activityMark", "activity", "relErr", "absErr", "statMark", "statErr", "peak"}, "searchedPeaks"};

constexpr FieldLabels kJapaneseLabels = {
    "測定日", "測定時刻", "測定No", "検体", "総セシウム量", "総セシウム量 Abs Err", "マリネリ", "測定時間[秒]",
    "検体重量[g]", "ATSファイル名", {"<>", "[Bq]", "Rel Err", "Abs Err", "Stat <>", "Stat Err", "Peak"},
    "Srcd Peak"};

constexpr const char* kNuclideNames[kNuclideCount] = {"I-131", "Cs-137", "Cs-134", "K-40"};

}  // namespace

void PrintMeasureInfo(const MeasureInfo& info, std::ostream& out, bool japanese) {
  const FieldLabels& l = japanese ? kJapaneseLabels : kSourceLabels;
  out << l.date << '\t' << info.date << '\n';
  out << l.time << '\t' << info.time << '\n';
  PrintText(out, l.measureNo, info.measureNo);
  PrintText(out, l.sampleInfo, info.sampleInfo);
  PrintText(out, l.cesiumTotal, info.cesiumTotal, japanese, info.cesiumTotalErr.view());
  PrintText(out, l.cesiumTotalErr, info.cesiumTotalErr, japanese);
  PrintText(out, l.container, info.container);
  PrintText(out, l.durationSec, info.durationSec);
  PrintText(out, l.sampleWeight, info.sampleWeight);
  PrintText(out, l.spectrumName, info.spectrumName);
  for (int i = 0; i < kNuclideCount; ++i) {
    const NuclideResult& n = info.nuclides[i];
    // "Cs-137 Rel Err" reads as the summary's column; "nuclides[1].relErr" as the record's field.
    auto name = [&](int field) {
      return japanese ? std::string(kNuclideNames[i]) + (field == 1 ? "" : " ") + l.nuclide[field]
                      : "nuclides[" + std::to_string(i) + "]." + l.nuclide[field];
    };
    PrintText(out, name(0), n.activityMark);
    PrintText(out, name(1), n.activity, japanese);
    PrintText(out, name(2), n.relErr, japanese);
    PrintText(out, name(3), n.absErr, japanese);
    PrintText(out, name(4), n.statMark);
    PrintText(out, name(5), n.statErr);
    PrintText(out, name(6), n.peak);
  }
  for (int i = 0; i < kSearchedPeakCount; ++i) {
    PrintText(out,
              japanese ? l.searchedPeak + std::to_string(i + 1) : std::string(l.searchedPeak) + "[" + std::to_string(i) + "]",
              info.searchedPeaks[i]);
  }
}

int ExplainText(const std::string& textPath, const std::string& shownPath, std::ostream& out, std::ostream& err,
                const CliText& say) {
  MeasureInfo info;
  std::string text;
  if (GetPdfTxtMeasureInfo(textPath.c_str(), info) != 0 || !ReadWholeFile(textPath, text)) {
    err << "explain: GetPdfTxtMeasureInfo() " << say("cannot read {1}", "{1} を読めません", {shownPath}) << '\n';
    return 1;
  }
  PrintMeasureInfo(info, out, say.japanese());
  const ValueFault fault = CheckReportValues(text, info);
  out << say("check", "値の確認") << '\t' << (fault.ok() ? say("ok", "問題なし") : say("fail", "問題あり")) << '\n';
  if (fault.ok()) return 0;
  err << "explain: CheckReportValues() " << ValueFaultText(fault, CliFailureLanguage(say)) << '\n';
  return 1;
}

int RunExplain(const std::string& file, std::ostream& out, std::ostream& err, const CliText& say) {
  // The parser takes the system's code page 932 paths; a path that has no
  // such form cannot be named by the processing either.
  std::optional<std::string> cp932;
  if (auto wide = Utf8ToUtf16(file)) cp932 = Utf16ToCp932(*wide);
  if (!cp932) {
    err << "explain: GetPdfTxtMeasureInfo() " << say("cannot read {1}", "{1} を読めません", {file}) << '\n';
    return 1;
  }
  return ExplainText(*cp932, file, out, err, say);
}
