// The read stage: a report PDF turned into text by the converter, in the
// run's own folder, and handed to the check.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "process/launch.h"
#include "process/report_stages.h"
#include "process/unique_copy.h"
#include "text/narrow_path.h"

namespace {

bool HasTxtExtension(std::string_view path) {
  std::string_view ext = SplitNarrowPath(path).ext;
  return ext.size() == 4 && (ext[1] == 't' || ext[1] == 'T') && (ext[2] == 'x' || ext[2] == 'X') &&
         (ext[3] == 't' || ext[3] == 'T');
}

// A message box that nobody sees: the converter's debug boxes of a report
// read without a person to show them to.
class NoBoxes : public MessageBoxes {
 public:
  MessageAnswer ShowMessage(MessageKind, std::u16string_view) override { return MessageAnswer::kOk; }
};

// The last line the converter wrote on its error output, as log text (code
// page 932; characters it lacks as '?'), or empty.
std::string ConverterReason(const std::string& errorFile) {
  std::FILE* file = errorFile.empty() ? nullptr : OpenFile(errorFile.c_str(), "rb");
  if (file == nullptr) return std::string();
  char buffer[4096];
  const size_t n = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::string_view text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  const size_t lineStart = text.find_last_of("\r\n");
  if (lineStart != std::string_view::npos) text.remove_prefix(lineStart + 1);
  text = text.substr(0, 300);
  // The converter's messages are UTF-8 (POSIX, where they are caught); the
  // log is code page 932.
  auto wide = Utf8ToUtf16(text);
  std::string out;
  if (wide) {
    for (char16_t c : *wide) {
      auto narrow = WideToSjis(std::u16string_view(&c, 1));
      out += narrow && !narrow->empty() ? *narrow : std::string("?");
    }
  } else {
    for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return out;
}

// The stand-in, its text and the converter's messages: gone when the
// reading ends, however it ends.
struct RemoveWhenDone {
  std::vector<std::string> paths;
  ~RemoveWhenDone() {
    for (const std::string& p : paths) DeleteIfExists(p.c_str());
  }
};

// How the converter's run ended, as the reading's failure: kNone when it
// wrote a whole text. A stop leaves reading as kReportStopped.
FailureReason ConverterOutcome(int launched, const ConverterEnd& end, const std::string& standIn,
                               const FixedText<1024>& pdfPath, ReportReading& reading) {
  PendingLog& log = reading.log;
  if (launched != 0) {
    log.Add(launched, "## ERR : DoProcess() / LaunchApp()");
    return FailureReason::kConverterMissing;
  }
  // A converter that was ended, or that ended with an error, may have left a
  // text of part of the report: never read. One the stop ended says nothing
  // about the PDF: the report is only not done.
  if (end.stopped) {
    log.Add(0, "DoProcess() / LaunchApp() : ended by the stop, not done : %s", pdfPath.c_str());
    reading.status = kReportStopped;
    return FailureReason::kNone;
  }
  if (end.overran) {
    log.Add(-1, "## ERR : DoProcess() / LaunchApp() : ended at the time limit : %s", pdfPath.c_str());
    return FailureReason::kConverterTimedOut;
  }
  if (end.exitCode == 0) return FailureReason::kNone;
  std::string reason = ConverterReason(end.errorFile);
  // The converter names the file it was given: the report's own name is
  // the one a reader knows.
  for (size_t at = reason.find(standIn); at != std::string::npos; at = reason.find(standIn, at + pdfPath.view().size()))
    reason.replace(at, standIn.size(), pdfPath.view());
  if (reason.empty()) reason = "exit status " + std::to_string(end.exitCode);
  log.Add(end.exitCode, "## ERR : DoProcess() / LaunchApp() : %s : %s", reason.c_str(), pdfPath.c_str());
  reading.detail = DetailText(reason);
  return end.exitCode == kConverterNotReproduced ? FailureReason::kTextNotReproduced : FailureReason::kConverterFailed;
}

// Whether the input is this run's to read: not a report this start already
// completed, and not one another run holds or has taken. Otherwise reading
// is left kReportSkipped.
bool ClaimInput(const ProcessContext& context, const FixedText<1024>& pdfPath, bool listedAtBatchStart,
                ReportReading& reading) {
  // A report that this start completed from the journal is done: in rename
  // mode kKeep its input is still there, and must not give a second row.
  const auto& completed = context.completedAtStart;
  if (std::find(completed.begin(), completed.end(), pdfPath.str()) != completed.end()) {
    reading.log.Add(0, "DoProcess() / completed at this start, not processed again : %s", pdfPath.c_str());
    reading.status = kReportSkipped;
    return false;
  }
  // One report, one processor: a run that does not share our instance lock
  // (another user, another lock folder) may be at this very input. The claim
  // holds until the report returns.
  auto inputWide = SjisToWide(pdfPath.view());
  if (!inputWide) return true;
  reading.claim = std::make_unique<FileLock>();
  const FileLockResult claimed = reading.claim->Lock(*inputWide, false);
  if (claimed == FileLockResult::kHeldElsewhere || (claimed == FileLockResult::kMissing && listedAtBatchStart)) {
    reading.log.Add(0, "DoProcess() / skipped, taken by another run or gone : %s", pdfPath.c_str());
    reading.status = kReportSkipped;
    return false;
  }
  return true;
}

}  // namespace

ReportReading ReadReport(const ProcessSettings& settings, const ProcessContext& context, std::string_view pdfPathText,
                         bool listedAtBatchStart, ConversionFolder& texts, MessageBoxes* debugBoxes,
                         const std::function<void()>& whileWaiting, const std::function<bool()>& stop) {
  ReportReading reading;
  auto fail = [&reading](FailureReason reason) {
    reading.status = -1;
    reading.failure = reason;
    return std::move(reading);
  };
  FixedText<1024> pdfPath;
  pdfPath.AssignCut(pdfPathText);
  // The converter's text has the extension txt: a text file given as input
  // is no report.
  if (HasTxtExtension(pdfPath.view())) {
    reading.log.Add(-1, "## ERR : DoProcess() / txt input refused : %s", pdfPath.c_str());
    return fail(FailureReason::kTextInput);
  }
  if (!ClaimInput(context, pdfPath, listedAtBatchStart, reading)) return reading;

  // The text as the converter names it beside the PDF: the name the log
  // gives it, wherever the converter works.
  FixedText<1024> textPath(pdfPath.view());
  const bool textNamed = ReplaceExtension(textPath, "txt") == 0;
  if (!texts.Open(context.folders.workFolder.view())) {
    reading.log.Add(-1, "## ERR : DoProcess() / LaunchApp() : no folder for the converter's work in %s",
                    context.folders.workFolder.c_str());
    return fail(FailureReason::kConverterMissing);
  }
  // The converter reads a second name of the PDF in the run's own folder and
  // writes its text there: nothing of the user's is touched, and no other
  // run's text is ever taken for this one's.
  const std::string standIn = texts.NewInputPath();
  const std::string base = standIn.substr(0, standIn.size() - 3);
  const std::string converterText = base + "txt";
  RemoveWhenDone scratch{{standIn, converterText, base + "err"}};
  auto inputWide = SjisToWide(pdfPath.view());
  auto standInWide = SjisToWide(standIn);
  if (!inputWide || !standInWide || (LinkFile(*inputWide, *standInWide) != 0 && CopyNewFile(*inputWide, *standInWide) != 0)) {
    // An input that cannot be read gives no text, as the converter would.
    reading.log.Add(-1, "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : %s", textPath.c_str());
    return fail(FailureReason::kNoText);
  }

  NoBoxes noBoxes;
  ConverterEnd end;
  end.errorFile = base + "err";
  end.stop = stop;
  const int launched = LaunchApp(standIn.c_str(), settings.debug && debugBoxes != nullptr ? 1 : 0,
                                 debugBoxes != nullptr ? *debugBoxes : noBoxes, context, whileWaiting, &end);
  FailureReason failure = ConverterOutcome(launched, end, standIn, pdfPath, reading);
  if (reading.status == kReportStopped) return reading;
  if (failure == FailureReason::kNone) failure = CheckConvertedText(converterText, textPath, textNamed, pdfPath.view(), reading);
  if (failure != FailureReason::kNone) return fail(failure);
  reading.status = 0;
  return reading;
}
