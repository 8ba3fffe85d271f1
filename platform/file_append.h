#pragma once
// Appending a record to a file all or nothing: the file ends up either as it
// was or with the whole record, never with part of one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The seam through which tests make an append meet a full disk or a file that
// cannot be opened for writing. The real calls run unless a test overrides.
class AppendSeam {
 public:
  virtual ~AppendSeam() = default;
  // false: the file cannot be opened for writing (read-only file or folder).
  virtual bool MayOpen() { return true; }
  // How many of size bytes the write may put on disk before it fails (a full
  // disk); size lets the whole write through.
  virtual int64_t BytesBeforeFailure(int64_t size) { return size; }
  // How long a lock that another program holds on the file is waited for.
  virtual std::chrono::milliseconds LockWait() { return std::chrono::seconds(30); }
};

// What an append finds in a file that is not empty, under its lock, before
// it writes: the file's first and last bytes (up to kAppendLookBytes each)
// and its length. false refuses the append (the file stays as it was); true
// lets it go on, with prefix (set by the check) written before the record in
// the same write.
inline constexpr int64_t kAppendLookBytes = 4096;
using AppendCheck =
    std::function<bool(std::string_view head, std::string_view tail, int64_t length, std::string& prefix)>;

// AppendAllOrNothing's results besides 0.
inline constexpr int kAppendFailed = -1;   // not written (a full disk, no rights)
inline constexpr int kAppendRefused = -2;  // the check refused the file
inline constexpr int kAppendBusy = -3;     // another program held the lock past the wait, or a stop was requested

// Appends record to the file at cp932Path in one write within one open, under
// an exclusive lock that other appenders of this program respect. A file that
// is new or empty gets headingIfNew in the same write, before the record.
// A short or failed write cuts the file back to its earlier length (a file
// this call created is removed again). beforeWrite, when given, is told just
// before the write the offset at which the record will stand. A lock held by
// another program is waited for (seam->LockWait(), 30 s), and the wait ends
// early on a stop request (Ctrl-C, SIGTERM). check, when given, judges a file
// that is not empty first. 0 when the whole text is on disk; otherwise one of
// the results above, the file unchanged.
int AppendAllOrNothing(const char* cp932Path, std::string_view headingIfNew, std::string_view record,
                       AppendSeam* seam = nullptr, const std::function<void(int64_t)>& beforeWrite = {},
                       const AppendCheck& check = {});
