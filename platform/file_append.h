#pragma once
// Appending a record to a file all or nothing: the file ends up either as it
// was or with the whole record, never with part of one.

#include <cstdint>
#include <functional>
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
};

// Appends record to the file at cp932Path in one write within one open, under
// an exclusive lock that other appenders of this program respect. A file that
// is new or empty gets headingIfNew in the same write, before the record.
// A short or failed write cuts the file back to its earlier length (a file
// this call created is removed again). beforeWrite, when given, is told the
// file's length just before the write. 0 when the whole text is on disk; -1
// otherwise, the file unchanged.
int AppendAllOrNothing(const char* cp932Path, std::string_view headingIfNew, std::string_view record,
                       AppendSeam* seam = nullptr, const std::function<void(int64_t)>& beforeWrite = {});
