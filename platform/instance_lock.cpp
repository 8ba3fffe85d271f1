#include <memory>
#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/instance_lock.h"
#include "platform/process.h"

namespace {

struct HeldFolderLock {
  std::string path;
  FileLock lock;
};

// Held until the process ends, when the system lets go of it however the
// process ends; the file itself stays, and locks nothing once let go.
std::unique_ptr<HeldFolderLock> g_folderLock;

}  // namespace

InstanceLockResult AcquireFolderLock(const char* cp932LockFile, std::string_view what) {
  if (g_folderLock && g_folderLock->path == cp932LockFile) return InstanceLockResult::kAcquired;
  ReleaseFolderLock();
  auto wide = SjisToWide(cp932LockFile);
  if (!wide || wide->empty()) return InstanceLockResult::kUnavailable;
  auto held = std::make_unique<HeldFolderLock>();
  switch (held->lock.Lock(*wide, true)) {
    case FileLockResult::kLocked: break;
    case FileLockResult::kHeldElsewhere: return InstanceLockResult::kHeldElsewhere;
    default: return InstanceLockResult::kUnavailable;
  }
  held->path = cp932LockFile;
  // The note is a courtesy, as the named lock's is: a lock without it still
  // locks. The lock itself lies past the note (or is the descriptor's), so
  // that a second instance can read who holds it.
  std::string note = std::to_string(CurrentProcessId());
  if (!what.empty()) note += " " + std::string(what.substr(0, 400));
  note += "\n";
  if (held->lock.Empty() == 0) (void)held->lock.Append(note, 0);
  g_folderLock = std::move(held);
  return InstanceLockResult::kAcquired;
}

void ReleaseFolderLock() { g_folderLock.reset(); }

std::string FolderLockHolder(const char* cp932LockFile) {
  ReadOnlyFile in;
  if (!in.Open(cp932LockFile)) return std::string();
  char buf[512];
  const long n = in.Read(buf, sizeof buf);
  if (n <= 0) return std::string();
  std::string note(buf, static_cast<size_t>(n));
  return note.substr(0, note.find('\n'));
}
