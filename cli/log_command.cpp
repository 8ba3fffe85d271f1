/*
 * Finds the log folder from the program's own path, picks the current or a kept log there and
 * prints it in one piece.
 */
#include "cli/log_command.h"

#include <optional>
#include <ostream>
#include <string>

#include "app/folders.h"
#include "output/process_log.h"
#include "platform/codepage.h"
#include "platform/folder.h"

int RunLog(int run, std::ostream& out, std::ostream& err, const CliText& say) {
  ProgramFolders folders;
  WorkOutFolders(ProgramFilePath().value_or(std::u16string()), folders);
  const ProcessLog log = ProcessLog::InFolder(folders.workFolder.view());
  const std::string path = run > 0 ? KeptLogPath(log, run) : std::string(log.path());
  // The path is in code page 932; the UTF-8 form serves only the message, which falls back to the
  // raw bytes.
  auto wide = Cp932ToUtf16(path);
  auto utf8Path = wide ? Utf16ToUtf8(*wide) : std::nullopt;
  const std::optional<std::string> text = ReadLogAsUtf8(path);
  if (!text) {
    err << "nelvarin-cli: " << say("no log at {1}", "{1} にログがありません", {utf8Path.value_or(path)}) << "\n";
    return 1;
  }
  out << *text;
  return 0;
}
