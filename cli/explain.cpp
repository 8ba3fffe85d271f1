#include "cli/explain.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/file.h"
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

template <size_t N>
void PrintText(std::ostream& out, const std::string& name, const FixedText<N>& text) {
  out << name << '\t' << ToUtf8(text.view()) << '\n';
}

}  // namespace

void PrintMeasureInfo(const MeasureInfo& info, std::ostream& out) {
  out << "date\t" << info.date << '\n';
  out << "time\t" << info.time << '\n';
  PrintText(out, "measureNo", info.measureNo);
  PrintText(out, "sampleInfo", info.sampleInfo);
  PrintText(out, "cesiumTotal", info.cesiumTotal);
  PrintText(out, "cesiumTotalErr", info.cesiumTotalErr);
  PrintText(out, "container", info.container);
  PrintText(out, "durationSec", info.durationSec);
  PrintText(out, "sampleWeight", info.sampleWeight);
  PrintText(out, "spectrumName", info.spectrumName);
  for (int i = 0; i < kNuclideCount; ++i) {
    const NuclideResult& n = info.nuclides[i];
    const std::string prefix = "nuclides[" + std::to_string(i) + "].";
    PrintText(out, prefix + "activityMark", n.activityMark);
    PrintText(out, prefix + "activity", n.activity);
    PrintText(out, prefix + "relErr", n.relErr);
    PrintText(out, prefix + "absErr", n.absErr);
    PrintText(out, prefix + "statMark", n.statMark);
    PrintText(out, prefix + "statErr", n.statErr);
    PrintText(out, prefix + "peak", n.peak);
  }
  for (int i = 0; i < kSearchedPeakCount; ++i) {
    PrintText(out, "searchedPeaks[" + std::to_string(i) + "]", info.searchedPeaks[i]);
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
  PrintMeasureInfo(info, out);
  const ValueFault fault = CheckReportValues(text, info);
  out << "check\t" << (fault.ok() ? "ok" : "fail") << '\n';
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
