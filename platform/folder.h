#pragma once
// The program's own file and the creation of folders. Paths are UTF-16.

#include <optional>
#include <string>
#include <string_view>

// Full path of the running program file; no result when it cannot be read.
std::optional<std::u16string> ProgramFilePath();

// Full path of the process's current folder; no result when it cannot be read.
std::optional<std::u16string> CurrentFolderPath();

enum class CreateFolderResult {
  kCreated,
  kExists,  // a folder of that name was already there
  kFailed,  // includes a file (not a folder) standing under that name
};

CreateFolderResult CreateFolder(std::u16string_view path);

// Removes an empty folder. 0 on success, -1 otherwise (not empty, missing).
int RemoveEmptyFolder(std::u16string_view path);

// The folder where this program keeps its state for this user, as the
// platform names such places: $XDG_STATE_HOME/nelvarin (by default
// ~/.local/state/nelvarin) on POSIX systems, %LOCALAPPDATA%\Nelvarin on
// Windows. Not made here; no result where the platform has no such place or
// it cannot be told.
std::optional<std::u16string> UserStateFolderPath();
