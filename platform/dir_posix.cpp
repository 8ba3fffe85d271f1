#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/sjis.h"

namespace {

// Some file systems leave the type open, and a link counts as what it names.
bool IsFolderEntry(const std::string& folder, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st;
  if (stat((folder + entry->d_name).c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

}  // namespace

int ListFolder(const char* cp932Folder, std::vector<DirEntry>& entries) {
  entries.clear();
  auto wide = SjisToWide(cp932Folder);
  if (!wide || (wide->empty() && cp932Folder[0] != '\0')) return -1;
  auto folder = Utf16ToUtf8(*wide);
  if (!folder) return -1;
  DIR* dir = opendir(folder->empty() ? "." : folder->c_str());
  if (dir == nullptr) return -1;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto wideName = Utf8ToUtf16(name);
    if (!wideName) continue;
    entries.push_back(DirEntry{std::move(*wideName), IsFolderEntry(*folder, entry)});
  }
  closedir(dir);
  return 0;
}
