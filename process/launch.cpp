#include "process/launch.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "process/message_box.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "text/fixed_text.h"
#include "text/text_utils.h"

namespace {

// Tests take what ShellOpen is given (test/seams.h); empty is the desktop.
using ShellOpenHandler = std::function<void(const char* pathOrAddress)>;
ShellOpenHandler g_ShellOpenHandler;

// The UTF-16 form of a narrow text; no result for a text that is too long or
// not code page 932 (which SjisToWide gives as an empty text).
std::optional<std::u16string> Wide(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  if (!wide || (wide->empty() && !narrow.empty())) return std::nullopt;
  return wide;
}

}  // namespace

int LaunchApp(const char* pdfPath, int debug, MessageBoxes& boxes, const ProcessContext& context,
              const std::function<void()>& whileWaiting, ConverterEnd* end) {
  if (end != nullptr) {
    end->overran = false;
    end->stopped = false;
    end->exitCode = 0;
  }
  FixedText<1024> converter(context.folders.converterFolder.view());
  if (!converter.Append(kConverterProgramName)) return -1;

  // A command line that does not fit is refused whole: a cut one would name
  // another file.
  char commandLine[1024];
  int n = std::snprintf(commandLine, sizeof commandLine, " -f \"%s\"", pdfPath);
  if (n < 0 || static_cast<size_t>(n) >= sizeof commandLine) return -1;

  auto converterWide = Wide(converter.view());
  auto commandLineWide = Wide(commandLine);
  auto pdfWide = Wide(pdfPath);
  auto workWide = Wide(context.folders.workFolder.view());
  if (!converterWide || !commandLineWide || !pdfWide || !workWide) return -1;
  std::optional<std::u16string> errorWide;
  if (end != nullptr && !end->errorFile.empty() && !(errorWide = Wide(end->errorFile))) return -1;

  if (debug != 0) {
    boxes.ShowMessage(MessageKind::kPlain, *converterWide);
    boxes.ShowMessage(MessageKind::kPlain, *commandLineWide);
  }

  ChildProgram child;
  child.program = *converterWide;
  child.commandLine = *commandLineWide;
  child.arguments = {u"-f", *pdfWide};
  child.currentFolder = *workWide;
  if (errorWide) child.errorFile = *errorWide;
  child.endAtLimit = end != nullptr;
  if (end != nullptr) child.stop = end->stop;
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(context.converterTimeLimit);
  ProgramEnd ended;
  int started = RunProgram(child, static_cast<unsigned>(limit.count() > 0 ? limit.count() : 0), whileWaiting, &ended);
  if (started == 0 && end != nullptr) {
    end->stopped = ended.stopped;
    end->overran = !ended.inTime && !ended.stopped;
    end->exitCode = ended.exitCode;
  }
  return started;
}

int ShellOpen(const char* pathOrAddress) {
  // The shell takes the target in double quotes, which must fit the same
  // 1023 bytes as every path.
  if (std::char_traits<char>::length(pathOrAddress) + 2 > FixedText<1024>::kMaxLength) return 0;
  if (g_ShellOpenHandler) {
    g_ShellOpenHandler(pathOrAddress);
    return 0;
  }
  if (auto wide = Wide(pathOrAddress)) OpenWithDesktop(*wide);
  return 0;
}

int ShellOpenAndTell(const char* path, const std::function<void()>& whileWaiting) {
  if (std::char_traits<char>::length(path) + 2 > FixedText<1024>::kMaxLength) return -1;
  if (g_ShellOpenHandler) {
    g_ShellOpenHandler(path);
    return 0;
  }
  // An opener that finds no program for the file says so within this time.
  constexpr unsigned kOpenerAnswerMilliseconds = 2000;
  auto wide = Wide(path);
  return wide && OpenWithDesktop(*wide, kOpenerAnswerMilliseconds, whileWaiting) ? 0 : -1;
}

void SetShellOpenHandlerForTesting(ShellOpenHandler handler) { g_ShellOpenHandler = std::move(handler); }

int DeleteIfExists(const char* path) {
  auto wide = Wide(path);
  if (!wide) return 0;  // a name no file can have
  if (RemoveFile(*wide) == 0) return 0;
  return PathExists(*wide) ? -1 : 0;
}
