/*
 * Cuts a path without its drive after the last separator, then cuts the rest at its last dot.
 */
#pragma once
// Shared body of the per-platform path splitters.

#include "platform/path.h"

template <typename IsSeparator>
PathParts SplitPathAfterDrive(std::u16string_view path, std::u16string drive, IsSeparator isSep) {
  PathParts parts;
  parts.drive = std::move(drive);
  size_t nameStart = 0;
  // Runs to the end so that the last separator wins: "/r.d/x" gives 5, which keeps the folder's
  // dot out of the extension.
  for (size_t i = 0; i < path.size(); ++i)
    if (isSep(path[i])) nameStart = i + 1;
  parts.dir = std::u16string(path.substr(0, nameStart));
  std::u16string_view file = path.substr(nameStart);
  size_t dot = file.rfind(u'.');
  if (dot == std::u16string_view::npos) {
    parts.name = std::u16string(file);
  } else {
    parts.name = std::u16string(file.substr(0, dot));
    parts.ext = std::u16string(file.substr(dot));
  }
  return parts;
}
