// The check stage: what refuses a report before it is read, and the values
// read from its text held against that text before anything is touched.

#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "process/failure_text.h"
#include "process/inbox_watch.h"
#include "process/log_format.h"
#include "process/report_stages.h"
#include "report/report_parser.h"

FailureReason CheckReportStart(const ProcessSettings& settings, std::string_view pdfPath, const ProcessLog& log) {
  if (settings.atsPairing && settings.atsFolder.empty()) {
    WriteLogF(log, 0, "## ERR : DoProcess() / g_ParamRec.atsFolderPath[0] == 0");
    return FailureReason::kNoSpectrumFolder;
  }
  if (pdfPath.empty()) {
    WriteLogF(log, 0, "## ERR : DoProcess() / m_PDFFilePath[0] == 0");
    return FailureReason::kNoPdf;
  }
  // Its renamed copy, spectrum copy and summary would land in the inbox, and
  // the watch would take the copy for a new report: a second row.
  if (LiesInWatchedInbox(pdfPath)) {
    const std::string path(pdfPath);
    WriteLogF(log, -1, "## ERR : DoProcess() / in a watched inbox : %s", path.c_str());
    return FailureReason::kInWatchedInbox;
  }
  return FailureReason::kNone;
}

FailureReason CheckConvertedText(const std::string& converterText, const FixedText<1024>& textPath, bool textNamed,
                                 std::string_view pdfPath, ReportReading& reading) {
  PendingLog& log = reading.log;
  int keywordLines = 0;
  const int parsed = textNamed ? GetPdfTxtMeasureInfo(converterText.c_str(), reading.info, &keywordLines) : -1;
  if (parsed != 0) {
    log.Add(parsed, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return FailureReason::kNoText;
  }
  // A text without a single line of the report's (empty, garbage, a PDF of
  // images only) is no analysis report: nothing is renamed or summarised.
  std::string text;
  const bool read = ReadWholeFile(converterText, text);
  if (keywordLines == 0) {
    log.Add(-1, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    const bool blank = read && text.find_first_not_of(" \t\r\n\f") == std::string::npos;
    return blank ? FailureReason::kNoText : FailureReason::kNoMeasurementValues;
  }
  // A value goes into a row only when it was read right: a converter that
  // split or dropped a character, a value the report format does not have,
  // a text cut short are refused before anything of the user's is touched.
  if (!read) {
    log.Add(-1, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return FailureReason::kNoText;
  }
  reading.valueFault = CheckReportValues(text, reading.info);
  if (!reading.valueFault.ok()) {
    const auto reason = Utf16ToCp932(Utf8ToUtf16(ValueFaultText(reading.valueFault)).value_or(u"?"));
    const std::string path(pdfPath);
    log.Add(-1, "## ERR : DoProcess() / CheckReportValues() : %s : %s", reason.value_or("?").c_str(), path.c_str());
    return FailureReason::kValueUnreadable;
  }
  return FailureReason::kNone;
}
