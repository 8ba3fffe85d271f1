#pragma once
// Watching a folder for files that arrive, and the few file facts a watch
// needs. Paths are UTF-16.
//
// Change notifications are a hint, never the only source: a network share
// delivers none and a flooded queue drops some, so a watcher also lists the
// folder now and then.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FolderEvents {
  // Entries that were created, written to, or moved in (names only).
  std::vector<std::u16string> names;
  // Something changed that the platform could not name (a flooded queue).
  bool unnamed = false;
  // The watch ended: the folder was removed or moved away, or its device went.
  bool lost = false;
};

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Waits at most timeoutMs for changes; returns early, with nothing, when a
  // signal arrives, so that the caller can look at its stop flag.
  virtual FolderEvents Wait(int timeoutMs) = 0;
};

// Notifications for one folder; null when the platform gives none for it.
std::unique_ptr<FolderWatch> WatchFolder(std::u16string_view folder);

struct FolderItem {
  std::u16string name;
  bool isFolder = false;
  // The platform's name is no text (on POSIX, bytes that are not UTF-8, as a
  // code page 932 name copied from a share): name shows it, each byte that
  // is not UTF-8 written as \xNN, and cannot be used as a path.
  bool nameNotText = false;
};

// The entries of folder ("." and ".." left out), in the platform's order.
// 0, or -1 when the folder cannot be listed.
int ListFolderItems(std::u16string_view folder, std::vector<FolderItem>& items);

// What tells that a file is still being written.
struct EntryStamp {
  int64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, nanoseconds since the platform's epoch
  bool isFolder = false;
  bool operator==(const EntryStamp&) const = default;
};

// No result when the entry is gone or cannot be looked at.
std::optional<EntryStamp> ReadEntryStamp(std::u16string_view path);

// True when the file can be opened for reading now (no writer holds it shut).
bool CanOpenForReading(std::u16string_view path);

enum class WriterState {
  kNone,     // no one has the file open for writing
  kWriting,  // someone (any process, this one included) has it open for writing
  kUnknown,  // the system does not tell here (a share, a file of another user)
};

// Whether the file is open for writing now, asked of the system: on Linux a
// read lease, which cannot be had while a writer holds the file; on Windows
// an open that does not share writing. The size and time of a file tell
// nothing about a writer that has paused.
WriterState IsBeingWritten(std::u16string_view path);

// Now, on the clock and from the epoch of EntryStamp::modifiedNs.
int64_t FileTimeNowNs();

// True when path is a folder this process may create files in.
bool IsWritableFolder(std::u16string_view path);

// True when both paths name the same existing file or folder.
bool IsSameEntry(std::u16string_view a, std::u16string_view b);

enum class MoveResult { kMoved, kNameTaken, kFailed };

// Moves a file to dest, which must not exist: nothing is ever replaced. Across
// devices the file is copied (its data on disk first) and the source removed
// afterwards; when the source cannot be removed the copy is taken back and the
// move fails, so a file never stands in both places.
MoveResult MoveToNewName(std::u16string_view src, std::u16string_view dest);

// Appends bytes to the file (created when absent). 0, or -1 when not all of
// them were written.
int AppendToFile(std::u16string_view path, std::string_view bytes);
