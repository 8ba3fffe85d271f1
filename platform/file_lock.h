#pragma once
// Exclusive locks on files between processes, released by the system when the
// holder ends, however it ends. They bind only programs that ask for them: the
// data of a locked file stays readable and writable.

#include <cstdint>
#include <string>
#include <string_view>

enum class FileLockResult { kLocked, kHeldElsewhere, kMissing, kFailed };

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file at path without waiting. create: a missing file is made
  // (empty); otherwise a missing file, or one removed or replaced while the
  // lock was taken, gives kMissing.
  FileLockResult Lock(std::u16string_view path, bool create);
  void Unlock();
  bool Held() const { return m_handle != -1; }

  // Appends bytes to the locked file in one write; a holder that knows the
  // file's length passes it as end, which saves asking. 0 on success, -1
  // otherwise (the file keeps its length).
  int Append(std::string_view bytes, int64_t end = -1);
  // Puts what was appended on disk. 0 on success, -1 otherwise.
  int Sync();
  // Cuts the locked file to nothing. 0 on success, -1 otherwise.
  int Empty();

 private:
  intptr_t m_handle = -1;
};
