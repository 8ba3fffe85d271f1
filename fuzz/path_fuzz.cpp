// Splits arbitrary paths, narrow and wide, and makes the varied names of a
// taken one; checks that the parts join back to the path and that a varied
// name never leaves the folder it was made for.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/path.h"
#include "process/copy_file2.h"
#include "report/narrow_path.h"
#include "report/text_utils.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The path up to the first zero byte; the rest is a suffix.
  const std::string path(bytes.c_str());
  const std::string suffix = path.size() < bytes.size() ? bytes.substr(path.size() + 1) : std::string();

  const NarrowPathParts narrow = SplitNarrowPath(path);
  Check(std::string(narrow.folder) + std::string(narrow.name) + std::string(narrow.ext) == path);
  Check(narrow.ext.empty() || narrow.ext[0] == '.');
  IsRelativePath(path);
  IsPlainFileName(path);

  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);
  const PathParts parts = SplitPath(wide);
  Check(parts.drive + parts.dir + parts.name + parts.ext == wide);

  if (path.size() > 1023) return 0;
  FixedText<1024> dest(path);
  FixedText<1024> varied;
  if (VariedName(dest, suffix.substr(0, 40), varied)) {
    const NarrowPathParts v = SplitNarrowPath(varied.view());
    Check(v.folder == narrow.folder);
    Check(varied.size() <= 1023);
  }
  FixedText<1024> replaced = dest;
  if (ReplaceExtension(replaced, "txt") == 0) {
    const NarrowPathParts r = SplitNarrowPath(replaced.view());
    Check(r.ext == ".txt");
  } else {
    Check(replaced.view() == dest.view());
  }
  return 0;
}
