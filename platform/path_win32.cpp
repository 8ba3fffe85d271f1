/*
 * Takes a leading "C:" off as the drive before splitting at either slash, so "C:a.txt" gets an
 * empty folder.
 */
#include "platform/path.h"
#include "platform/path_common.h"

const char kPathSeparator = '\\';

PathParts SplitPath(std::u16string_view path) {
  std::u16string drive;
  if (path.size() >= 2 && path[1] == u':') {
    drive = std::u16string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  return SplitPathAfterDrive(path, std::move(drive), [](char16_t c) { return c == u'/' || c == u'\\'; });
}
