#include "platform/folder_changes.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

#include <optional>

#include "platform/codepage.h"

namespace {

#if defined(__linux__)
// File systems whose changes all pass through this machine's kernel, so that
// inotify hears of every one.
bool IsLocalFileSystem(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x2FC12FC1:  // ZFS
      return true;
    default:
      return false;
  }
}
#endif

std::optional<std::string> FolderUtf8(const char* cp932Folder) {
  auto wide = Cp932ToUtf16(cp932Folder);
  if (!wide) return std::nullopt;
  auto folder = Utf16ToUtf8(*wide);
  if (!folder) return std::nullopt;
  if (folder->empty()) return std::string(".");
  return folder;
}

}  // namespace

bool FolderChanges::Start(const char* cp932Folder) {
  Stop();
#if defined(__linux__)
  auto folder = FolderUtf8(cp932Folder);
  if (!folder || !IsLocalFileSystem(*folder)) return false;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  const uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                          IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  struct stat st;
  if (inotify_add_watch(fd, folder->c_str(), events) < 0 || stat(folder->c_str(), &st) != 0) {
    close(fd);
    return false;
  }
  m_handle = fd;
  m_folder = *folder;
  m_folderId = st.st_ino;
  m_folderDevice = st.st_dev;
  return true;
#else
  (void)cp932Folder;
  return false;
#endif
}

void FolderChanges::Stop() {
  if (m_handle >= 0) close(m_handle);
  m_handle = -1;
}

bool FolderChanges::TakeChanged(std::vector<std::u16string>& names) {
#if defined(__linux__)
  if (m_handle < 0) return false;
  // The watch follows the folder it was put on; a path that now leads to
  // another folder (a link moved, the folder renamed and another made in its
  // place) is seen here.
  struct stat st;
  if (stat(m_folder.c_str(), &st) != 0 || st.st_ino != m_folderId || st.st_dev != m_folderDevice) {
    Stop();
    return false;
  }
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(m_handle, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) {
      Stop();
      return false;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        Stop();
        return false;
      }
      if (event->len == 0) continue;
      // A name that is not UTF-8 cannot be listed either.
      if (auto name = Utf8ToUtf16(event->name)) names.push_back(std::move(*name));
    }
  }
#else
  (void)names;
  return false;
#endif
}
