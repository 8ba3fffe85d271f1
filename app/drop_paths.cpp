#include "app/drop_paths.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/path.h"

const char16_t kNoPdfInDrop[] =
    u"ドロップされたものの中にpdfファイルがありません。\n（フォルダはその中のpdfファイルだけを処理します。"
    u"サブフォルダの中は見ません。）";

std::vector<std::u16string> ExpandDroppedFolders(const std::vector<std::u16string>& dropped) {
  std::vector<std::u16string> out;
  for (const std::u16string& path : dropped) {
    std::u16string folder = path;
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
      folder.push_back(static_cast<char16_t>(kPathSeparator));
    auto narrow = Utf16ToCp932(folder);
    std::vector<DirEntry> entries;
    // A file cannot be listed: it stands for itself. So does a folder whose
    // path code page 932 lacks, and the batch reports it.
    if (!narrow || ListFolder(narrow->c_str(), entries) != 0) {
      out.push_back(path);
      continue;
    }
    std::vector<std::u16string> names;
    for (const DirEntry& e : entries) {
      if (!e.isFolder) names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    for (const std::u16string& name : names) out.push_back(folder + name);
  }
  return out;
}
