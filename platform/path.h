#pragma once
// Paths as the system's wide texts, split the way the Windows path splitter
// does it: drive ("C:" or empty), folder (ending with a separator), name, and
// extension (from the last dot of the file name on, dot included).

#include <string>
#include <string_view>

// The separator that ends every folder path of the system: '\\' on Windows,
// '/' on POSIX systems.
extern const char kPathSeparator;

struct PathParts {
  std::u16string drive;
  std::u16string dir;
  std::u16string name;
  std::u16string ext;
};

PathParts SplitPath(std::u16string_view path);
