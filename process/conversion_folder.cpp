/*
 * Gives a run a private folder under "texts" and clears away those of runs that ended without
 * doing so. Ownership rests on the lock file beside each folder: Open takes the lock before it
 * makes the folder, and Close gives it up only after the folder is gone. The sweep, which Open
 * runs before claiming its own name, removes a folder only when its lock is not held elsewhere.
 */
#include "process/conversion_folder.h"

#include <optional>
#include <vector>

#include "platform/dir.h"
#include "platform/file_ops.h"
#include "platform/folder.h"
#include "text/text_utils.h"

namespace {

// The work folder's own separator (it ends with one).
char SeparatorOf(std::string_view workFolder) { return workFolder.empty() ? '/' : workFolder.back(); }

// An empty result from a non-empty path counts as a failure, so that callers never build a path
// from nothing or cut a separator off an empty string.
std::optional<std::u16string> Wide(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  if (!wide || (wide->empty() && !narrow.empty())) return std::nullopt;
  return wide;
}

// Removes the files in folder (code page 932, ending with the separator) and
// then the folder. A converter never makes folders there.
void RemoveFolderAndFiles(const std::string& folder) {
  auto folderWide = Wide(folder);
  if (!folderWide) return;
  std::vector<DirEntry> entries;
  if (ListFolder(folder.c_str(), entries) == 0) {
    for (const DirEntry& e : entries) {
      if (!e.isFolder) RemoveFile(*folderWide + e.name);
    }
  }
  // Goes without the trailing separator. A subfolder was skipped above, so a folder holding one is
  // not empty here.
  RemoveEmptyFolder(folderWide->substr(0, folderWide->size() - 1));
}

constexpr std::u16string_view kLockSuffix = u".lock";

}  // namespace

ConversionFolder::~ConversionFolder() { Close(); }

// The files go while the lock is still held, so no sweep works on the same folder meanwhile. The
// empty m_folder makes a second call, or one after a failed Open, do nothing.
void ConversionFolder::Close() {
  if (m_folder.empty()) return;
  RemoveFolderAndFiles(m_folder);
  m_lock.Unlock();
  RemoveFile(m_lockPath);
  m_folder.clear();
  m_open = false;
}

bool ConversionFolder::Open(std::string_view workFolder) {
  if (IsOpen()) return true;
  std::lock_guard<std::mutex> opening(m_opening);
  // Another thread may have opened the folder while this one waited for the mutex.
  if (IsOpen()) return true;
  // Without a work folder there is no place of ours: never the current folder.
  if (workFolder.empty()) return false;
  const char sep = SeparatorOf(workFolder);
  const std::string texts = std::string(workFolder) + std::string(kConversionFoldersName) + sep;
  auto textsWide = Wide(texts);
  if (!textsWide || CreateFolder(textsWide->substr(0, textsWide->size() - 1)) == CreateFolderResult::kFailed)
    return false;
  RemoveStaleConversionFolders(workFolder);
  // A sweep of another run may take a lock file in the moment between its
  // making and its locking; another name is tried then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string name = RandomNamePart();
    const std::u16string lockPath = *textsWide + *Wide(name) + std::u16string(kLockSuffix);
    if (m_lock.Lock(lockPath, true) != FileLockResult::kLocked) continue;
    const std::u16string folderWide = *textsWide + *Wide(name);
    // A folder that already exists is refused too: only a newly made one is sure to be this run's
    // own.
    if (CreateFolder(folderWide) != CreateFolderResult::kCreated) {
      m_lock.Unlock();
      RemoveFile(lockPath);
      return false;
    }
    m_lockPath = lockPath;
    m_folder = texts + name + sep;
    // Set last, because IsOpen is read without the mutex: a thread that sees true must find
    // m_folder complete.
    m_open = true;
    return true;
  }
  return false;
}

// Needs a successful Open first, since m_folder is empty until then. The counter is raised
// atomically, so two threads get "1.pdf" and "2.pdf", never the same name.
std::string ConversionFolder::NewInputPath() {
  return m_folder + std::to_string(m_next.fetch_add(1) + 1) + ".pdf";
}

void RemoveStaleConversionFolders(std::string_view workFolder) {
  const char sep = SeparatorOf(workFolder);
  const std::string texts = std::string(workFolder) + std::string(kConversionFoldersName) + sep;
  auto textsWide = Wide(texts);
  std::vector<DirEntry> entries;
  if (!textsWide || ListFolder(texts.c_str(), entries) != 0) return;
  for (const DirEntry& e : entries) {
    // A file named just ".lock" has no run name before the suffix and is left alone, like other
    // files.
    const bool isLockFile = !e.isFolder && e.name.size() > kLockSuffix.size() &&
                            e.name.substr(e.name.size() - kLockSuffix.size()) == kLockSuffix;
    if (!e.isFolder && !isLockFile) continue;
    // A run can be listed twice, as "ab" and as "ab.lock"; both lead to the name "ab" and the same
    // lock.
    const std::u16string run = isLockFile ? e.name.substr(0, e.name.size() - kLockSuffix.size()) : e.name;
    const std::u16string lockPath = *textsWide + run + std::u16string(kLockSuffix);
    FileLock lock;
    const FileLockResult held = lock.Lock(lockPath, false);
    // Held means the run is alive, and a failed lock leaves that open, so both are kept.
    if (held == FileLockResult::kHeldElsewhere || held == FileLockResult::kFailed) continue;
    auto runNarrow = WideToSjis(run);
    if (runNarrow && PathExists(*textsWide + run)) RemoveFolderAndFiles(texts + *runNarrow + sep);
    // Only a lock really taken is released and its file removed.
    if (held == FileLockResult::kLocked) {
      lock.Unlock();
      RemoveFile(lockPath);
    }
  }
}
