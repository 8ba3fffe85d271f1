// Feeds arbitrary bytes to the report parser as the converter's text file,
// and the record it reads to the check of the values read.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "report/report_parser.h"
#include "report/report_parser_detail.h"
#include "report/value_check.h"

namespace {

// One name for the whole run; the file is written for every input and
// removed after it, since libFuzzer ends without running destructors. In
// memory where the system has a memory file system, so the disk does not set
// the pace.
const std::string& InputPath() {
  static const std::string path = [] {
    for (const char* folder : {"/dev/shm", "/tmp"}) {
      std::string pattern = std::string(folder) + "/nelvarin-fuzz-XXXXXX";
      int fd = mkstemp(pattern.data());
      if (fd >= 0) {
        close(fd);
        return pattern;
      }
    }
    abort();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);

  MeasureInfo info;
  if (GetPdfTxtMeasureInfo(InputPath().c_str(), info) != 0) abort();
  std::remove(InputPath().c_str());

  // What the check lets through has the values every report has; what it
  // refuses it names, with no more of the text than a log line takes.
  const ValueFault fault = CheckReportValues(std::string_view(reinterpret_cast<const char*>(data), size), info);
  if (fault.ok() && (info.date == 0 || info.measureNo.empty() || info.durationSec.empty())) abort();
  if (!fault.ok() && (fault.line.empty() || fault.found.size() > ValueFault::kFoundBytes)) abort();

  // Every extractor on the input as one line as well, which reaches their
  // inner branches without first having to find a keyword.
  using namespace report_parser_detail;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  int32_t date = 0;
  int32_t time = 0;
  ParseDateTime(line, date, time);
  FixedText<1024> text;
  FixedText<1024> error;
  GetMeasureNo(line, text);
  GetColonText(line, text);
  GetColonWord(line, text);
  ParseCesiumTotal(line, text, error);
  NuclideResult row;
  ParseNuclideRow(line, row);
  FixedText<256> word;
  GetSpectrumName(line, word);
  GetPeakWord(line, word);
  return 0;
}
