#pragma once
// Changing a file that appenders of this program extend (a month's summary)
// in one step, under their lock, so that no row of another run is lost and no
// reader ever sees half of the change.

#include <functional>
#include <string>

enum class FileEdit { kKeep, kReplace, kRemove };

enum class FileEditResult { kDone, kMissing, kFailed };

// Reads the file at cp932Path under the appenders' lock and hands its bytes to
// edit, which decides: keep the file as it is, replace its bytes by out, or
// remove it. A replacement that is a prefix of the old bytes cuts the file
// back in place; any other is written to a sibling, flushed, and moved over
// the file. kMissing when nothing stands there; kFailed, the file as it was,
// when it cannot be read or changed.
FileEditResult EditLockedFile(const char* cp932Path,
                              const std::function<FileEdit(const std::string& bytes, std::string& out)>& edit);
