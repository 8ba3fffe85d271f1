#pragma once
// The converter, the desktop's opener and file deletion.

#include <functional>
#include <string>

#include "process/process_settings.h"

class MessageBoxes;

// The exit status with which our converter says that it read the PDF but
// could not write its characters once each and in their order.
constexpr int kConverterNotReproduced = 4;

// How a converter run ended, for a caller that judges its text by it.
struct ConverterEnd {
  // In: where the converter's error output goes (code page 932), or empty.
  std::string errorFile;
  // In: asked every few milliseconds while the converter works (on the
  // calling thread); once it says so, the converter is ended at once.
  std::function<bool()> stop;
  // Out: the stop ended the converter; its report is not done, nor failed.
  bool stopped = false;
  // Out: the converter ran to the time limit and was ended there.
  bool overran = false;
  // Out: its exit status; non-zero means its text is not to be trusted.
  int exitCode = 0;
};

// Runs xdoc2txt from the context's converter folder on pdfPath (code page
// 932), in the work folder, and waits for it at most the context's time limit.
// 0 when it was started, -1 when it cannot be started. With end given, a
// converter still running at the limit is ended, and end tells how it ended;
// without, it is left running. With debug on, first shows the converter's
// path and its command line.
int LaunchApp(const char* pdfPath, int debug, MessageBoxes& boxes, const ProcessContext& context,
              const std::function<void()>& whileWaiting = {}, ConverterEnd* end = nullptr);

// Opens a document or web address with the desktop's opener; never waits.
// Always 0. A path that would not fit 1023 bytes in double quotes opens nothing.
int ShellOpen(const char* pathOrAddress);

// Opens a page for the user to read, and says whether it could: 0 when the
// desktop took it, -1 when no program could be started for it. Waits a
// moment for the opener's answer, calling whileWaiting now and then. Tests
// take what it is given as they take ShellOpen's (test/seams.h).
int ShellOpenAndTell(const char* path, const std::function<void()>& whileWaiting = {});

// 0 when the file was deleted or is not there; -1 when it is there but could
// not be deleted.
int DeleteIfExists(const char* path);
