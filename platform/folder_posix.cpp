/*
 * Finds, makes and removes folders through POSIX calls, taking and giving paths as UTF-16 and
 * converting them to UTF-8 for the system. A text that cannot be converted counts as a failure,
 * and so does an empty path where a folder is made or removed. The functions share no state and
 * can be called in any order.
 */
#include "platform/fault_seam.h"
#include "platform/folder.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"

std::optional<std::u16string> ProgramFilePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // A result that fills the buffer may have been cut off.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  // readlink writes no terminating null, so the length has to come from n.
  return Utf8ToUtf16(std::string_view(buf, static_cast<size_t>(n)));
}

std::optional<std::u16string> CurrentFolderPath() {
  std::string buf(256, '\0');
  // A 300-byte path fails with ERANGE at 256, fits at 512, and is then trimmed to 300.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return Utf8ToUtf16(buf);
}

CreateFolderResult CreateFolder(std::u16string_view path) {
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return CreateFolderResult::kFailed;
  BeforeFileChange();
  if (mkdir(utf8->c_str(), 0777) == 0) return CreateFolderResult::kCreated;
  if (errno != EEXIST) return CreateFolderResult::kFailed;
  struct stat st {};
  // stat follows links, so a link to a folder also gives kExists; a plain file does not.
  if (stat(utf8->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return CreateFolderResult::kExists;
  return CreateFolderResult::kFailed;
}

int RemoveEmptyFolder(std::u16string_view path) {
  auto utf8 = Utf16ToUtf8(path);
  if (!utf8 || utf8->empty()) return -1;
  return rmdir(utf8->c_str()) == 0 ? 0 : -1;
}

std::optional<std::u16string> UserStateFolderPath() {
  // Relative values are to be ignored, as the XDG base directory rules say.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return Utf8ToUtf16(std::string(state) + "/nelvarin");
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return Utf8ToUtf16(std::string(home) + "/.local/state/nelvarin");
}
