/*
 * Takes code page 932 paths apart, tests them and replaces separators, all on the raw bytes. The
 * scans move from character to character, and a lead byte that ends the text counts as a single
 * byte, so they never step past the end. The split returns views into the caller's bytes, which
 * must outlive the parts, while the replacement edits its buffer in place.
 */
#include "text/narrow_path.h"

#include "platform/path.h"
#include "text/fixed_text.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

}  // namespace

NarrowPathParts SplitNarrowPath(std::string_view path) {
  size_t nameStart = 0;
  for (size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsCp932LeadByte(c) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    // A colon counts only at index 1, behind a drive letter: "C:a.pdf" sets nameStart to 2 and
    // gives folder "C:".
    if (IsSeparator(path[i]) || (kPathSeparator == '\\' && i == 1 && path[i] == ':')) nameStart = i + 1;
    ++i;
  }
  NarrowPathParts parts;
  parts.folder = path.substr(0, nameStart);
  std::string_view file = path.substr(nameStart);
  size_t dot = file.rfind('.');
  // A dot is always a single-byte character: 0x2E is never a trail byte.
  if (dot == std::string_view::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    // The dot stays with the extension, so folder, name and ext joined give the path again.
    parts.ext = file.substr(dot);
  }
  return parts;
}

bool IsRelativePath(std::string_view path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  return !(kPathSeparator == '\\' && path.size() >= 2 && path[1] == ':');
}

bool IsPlainFileName(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsCp932LeadByte(c) && i + 1 < text.size()) {
      i += 2;
      continue;
    }
    if (IsSeparator(text[i]) || text[i] == '\\' || text[i] == ':') return false;
    ++i;
  }
  return true;
}

void SeparatorsToUnderscore(char* name) {
  for (size_t i = 0; name[i] != '\0';) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsCp932LeadByte(c) && name[i + 1] != '\0') {
      i += 2;
      continue;
    }
    if (IsSeparator(name[i]) || name[i] == '\\' || name[i] == ':') name[i] = '_';
    ++i;
  }
}
