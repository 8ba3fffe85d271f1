#include "converter/output_path.h"

#include "platform/path.h"

namespace {

// Windows takes both slashes as separators; elsewhere a backslash belongs to
// the name.
size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of(kPathSeparator == '\\' ? "/\\" : "/");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string TextPathFor(const std::string& pdfPath) {
  const size_t name = NameStart(pdfPath);
  const size_t dot = pdfPath.find_last_of('.');
  if (dot == std::string::npos || dot < name) return pdfPath + ".txt";
  return pdfPath.substr(0, dot) + ".txt";
}

std::string TemporarySibling(const std::string& path) {
  // Shortened so that the dot and the six-letter suffix fit the file system's
  // limit on a name even when the target's name is at that limit.
  const size_t name = NameStart(path);
  return path.substr(0, name) + "." + path.substr(name, 200) + ".XXXXXX";
}
