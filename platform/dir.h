#pragma once
// Folder listings, named by the system's narrow code page 932 paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What tells that a file changed without reading it. Any write moves the
// change time (which no program can set back), a replacement brings another
// file id.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;  // in the platform's units
  int64_t changed = 0;
  uint64_t id = 0;

  bool operator==(const FileStamp& o) const {
    return size == o.size && modified == o.modified && changed == o.changed && id == o.id;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

struct DirEntry {
  std::u16string name;  // the entry's own name, without the folder
  bool isFolder = false;
  // A file of data, or a link to one: not a folder, named pipe, device or
  // socket, which cannot be read as a file (a pipe would wait forever).
  bool isRegular = false;
  // A symbolic link: what it names can change without the folder changing.
  bool isLink = false;
  FileStamp stamp;  // filled by ListFolderStamped and StampFolderEntry only
};

// The entries of folder (a path that ends with the path separator), in the
// order the platform gives them; "." and ".." are not listed. 0 and the
// entries, or -1 when the folder cannot be listed (missing, not a folder, no
// rights, a path that does not convert). A name the platform cannot give as
// UTF-16 is left out, since no path could name it either.
int ListFolder(const char* cp932Folder, std::vector<DirEntry>& entries);

// ListFolder with every entry's stamp (of what a link names). On POSIX this
// costs one status call per entry; the Windows listing carries it.
int ListFolderStamped(const char* cp932Folder, std::vector<DirEntry>& entries);

// One entry of folder, stamped: 0, or -1 when there is no such entry.
int StampFolderEntry(const char* cp932Folder, std::u16string_view name, DirEntry& entry);

// The time of day on the platform's stamp clock, to tell whether a stamp is
// so recent that a change in the same clock tick could still follow unseen.
int64_t StampClockNow();
// One second in the stamp clock's units.
int64_t StampClockSecond();
