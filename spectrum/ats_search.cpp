#include "spectrum/ats_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/dir.h"
#include "text/text_utils.h"
#include "spectrum/ats_header.h"

namespace {

char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

}  // namespace

bool IsSpectrumFileName(std::u16string_view name) {
  if (name.empty() || name[0] == u'.') return false;
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;
  const std::u16string_view ext = name.substr(dot);
  return ext.size() >= 4 && LowerAscii(ext[1]) == u'a' && LowerAscii(ext[2]) == u't' && LowerAscii(ext[3]) == u's';
}

int FindATSFile(const char* folderPath, int32_t date, int32_t time, int32_t duration,
                FixedText<1024>& pathFound, FixedText<1024>& temperature) {
  // The folder is listed as the folder followed by "*.*"; a pattern that no
  // longer fits a path lists nothing.
  if (std::strlen(folderPath) + std::strlen("*.*") >= FixedText<1024>::kCapacity) return 0;
  std::vector<DirEntry> entries;
  if (ListFolder(folderPath, entries) != 0) return 0;

  // The first match wins, so the order must not depend on the file system:
  // names in ascending order of their UTF-16 code units.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

  SpectrumHeader header;
  FixedText<1024> fullPath;
  for (const DirEntry& entry : entries) {
    // Only a file can be read; a named pipe would hold the search forever.
    if (entry.isFolder || !entry.isRegular || !IsSpectrumFileName(entry.name)) continue;
    auto name = WideToSjis(entry.name);
    if (!name || name->empty()) continue;
    if (!fullPath.Assign(folderPath) || !fullPath.Append(*name)) continue;
    if (ReadATSHeader(fullPath.c_str(), header) != 0) continue;
    if (header.date == date && header.time == time && header.durationSec == duration) {
      pathFound.Assign(fullPath.view());
      temperature.Assign(header.temperature.view());
      return 1;
    }
  }
  return 0;
}
