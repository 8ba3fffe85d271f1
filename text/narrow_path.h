#pragma once
// Splitting a code page 932 path without converting it: the folder part
// (drive and directories, ending with a separator), the name, and the
// extension from the last dot of the file name on. Double-byte characters are
// stepped over, so a trail byte 0x5C is never taken for a backslash.

#include <string_view>

struct NarrowPathParts {
  std::string_view folder;
  std::string_view name;
  std::string_view ext;
};

NarrowPathParts SplitNarrowPath(std::string_view path);

// true when path begins with neither a separator nor a drive, so that it is
// read from the current folder.
bool IsRelativePath(std::string_view path);

// true when text is a plain file name: not empty, not "." or "..", and
// without a path separator.
bool IsPlainFileName(std::string_view text);

// Replaces every path separator and colon that is a character of its own by
// '_': the last guard before a name from a report becomes part of a path.
void SeparatorsToUnderscore(char* name);
