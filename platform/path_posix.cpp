/*
 * Splits at '/' alone and leaves the drive empty, so "C:" stays ordinary text.
 */
#include "platform/path.h"
#include "platform/path_common.h"

const char kPathSeparator = '/';

PathParts SplitPath(std::u16string_view path) {
  return SplitPathAfterDrive(path, std::u16string(), [](char16_t c) { return c == u'/'; });
}
