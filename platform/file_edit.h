#pragma once
// Changing a file that appenders of this program extend (a month's summary)
// in one step, under their lock, so that no row of another run is lost and no
// reader ever sees half of the change.

#include <chrono>
#include <functional>
#include <string>

enum class FileEdit { kKeep, kReplace, kRemove };

// kBusy: another program held the lock past the wait, or a stop (Ctrl-C,
// SIGTERM) was requested while it was waited for.
enum class FileEditResult { kDone, kMissing, kFailed, kBusy };

// Reads the file at cp932Path under the appenders' lock and hands its bytes to
// edit, which decides: keep the file as it is, replace its bytes by out, or
// remove it. A replacement that is a prefix of the old bytes cuts the file
// back in place; any other is written to a sibling, flushed, and moved over
// the file. kMissing when nothing stands there; kFailed, the file as it was,
// when it cannot be read or changed, or is no regular file (never waited on);
// kBusy, the file as it was, when the lock is not had within wait, as an
// append waits for it.
FileEditResult EditLockedFile(const char* cp932Path,
                              const std::function<FileEdit(const std::string& bytes, std::string& out)>& edit,
                              std::chrono::milliseconds wait = std::chrono::seconds(30));
