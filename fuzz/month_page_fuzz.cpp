// What the month page reads from disk: a summary CSV and the processing log,
// both of any bytes (a file saved by a spreadsheet, a log cut by a crash).
// The page must come out whole: valid UTF-8, every text escaped, the one
// summary's month shown, and the same page when built twice.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "output/month_page.h"
#include "output/process_log.h"
#include "output/result_csv.h"
#include "platform/codepage.h"
#include "process/run_record.h"

namespace {

const std::string& Folder() {
  static const std::string folder = MakeScratchFolder("month") + "/";
  return folder;
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::fclose(file);
}

// The page without its time stamp, which may tick between two builds.
std::string WithoutStamp(std::string html) {
  const size_t at = html.find("作成: ");
  if (at != std::string::npos) html.erase(at, html.find('<', at) - at);
  return html;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& folder = Folder();
  // Half the time the summary starts as ours, so that the rows are reached.
  std::string summary = in.ConsumeBool() ? ResultCsvHeading() + "\r\n--------\r\n" : std::string();
  summary += in.ConsumeRandomLengthString(4096);
  std::string log;
  if (in.ConsumeBool()) log = "20120421_00090001,DoProcess() In : " + folder + "a.pdf,0\r\n";
  log += in.ConsumeRandomLengthString(2048);
  Write(folder + "_201204_summary.csv", summary);
  Write(folder + kLogFileName, log);
  Write(folder + "120408-01.pdf", "x");

  MonthPageSettings settings;
  settings.folder = folder;
  settings.logPath = folder + kLogFileName;
  if (in.ConsumeBool()) {
    settings.failures.push_back({folder + in.ConsumeRandomLengthString(64), "pdfに文字がありません（スキャンした画像ですか？）",
                                 "<b>&\"'", 201204, "2012/04/21 09:00:01"});
  }
  MonthPage page;
  Check(BuildMonthPage(settings, page) == 0);
  Check(page.month == 201204);
  Check(Utf8ToUtf16(page.html).has_value());
  Check(page.html.find("<script") == std::string::npos);
  Check(page.html.find("</html>\n") == page.html.size() - 8);

  MonthPage again;
  Check(BuildMonthPage(settings, again) == 0);
  Check(WithoutStamp(again.html) == WithoutStamp(page.html));
  return 0;
}
