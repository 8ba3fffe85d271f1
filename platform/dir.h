#pragma once
// Folder listings, named by the system's narrow code page 932 paths.

#include <string>
#include <vector>

struct DirEntry {
  std::u16string name;  // the entry's own name, without the folder
  bool isFolder = false;
};

// The entries of folder (a path that ends with the path separator), in the
// order the platform gives them; "." and ".." are not listed. 0 and the
// entries, or -1 when the folder cannot be listed (missing, not a folder, no
// rights, a path that does not convert). A name the platform cannot give as
// UTF-16 is left out, since no path could name it either.
int ListFolder(const char* cp932Folder, std::vector<DirEntry>& entries);
