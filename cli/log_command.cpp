#include "cli/log_command.h"

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "app/folders.h"
#include "output/process_log.h"
#include "platform/codepage.h"
#include "platform/folder.h"

namespace {

// One code page 932 line as UTF-8; a byte sequence that does not convert
// (a line cut by a crash, say) shows as '?' and the rest of the line stays.
std::string LineAsUtf8(std::string_view line) {
  if (auto wide = Cp932ToUtf16(line)) {
    if (auto utf8 = Utf16ToUtf8(*wide)) return *utf8;
  }
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const size_t len = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    auto wide = i + len <= line.size() ? Cp932ToUtf16(line.substr(i, len)) : std::nullopt;
    auto utf8 = wide ? Utf16ToUtf8(*wide) : std::nullopt;
    out += utf8 ? *utf8 : std::string("?");
    i += utf8 ? len : 1;
  }
  return out;
}

}  // namespace

int RunLog(int run, std::ostream& out, std::ostream& err, const CliText& say) {
  ProgramFolders folders;
  WorkOutFolders(ProgramFilePath().value_or(std::u16string()), folders);
  const ProcessLog log = ProcessLog::InFolder(folders.workFolder.view());
  const std::string path = run > 0 ? KeptLogPath(log, run) : std::string(log.path());
  auto wide = Cp932ToUtf16(path);
  auto utf8Path = wide ? Utf16ToUtf8(*wide) : std::nullopt;
  std::ifstream in(utf8Path.value_or(path), std::ios::binary);
  if (!in) {
    err << "nelvarin-cli: " << say("no log at {1}", "{1} にログがありません", {utf8Path.value_or(path)}) << "\n";
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out << LineAsUtf8(line) << "\n";
    start = end + 1;
  }
  return 0;
}
