#pragma once
// Names of the entries of one folder that changed, told by the system as they
// change, so that a folder need not be listed again to see what is new.

#include <string>
#include <vector>

class FolderChanges {
 public:
  FolderChanges() = default;
  ~FolderChanges() { Stop(); }
  FolderChanges(const FolderChanges&) = delete;
  FolderChanges& operator=(const FolderChanges&) = delete;

  // Starts noting the changes in folder (a code page 932 path ending with the
  // path separator). False when the platform or the folder's file system
  // cannot tell every change (a network share hears nothing of what another
  // machine writes): the caller must then look for itself.
  bool Start(const char* cp932Folder);
  void Stop();
  bool started() const { return m_handle >= 0; }

  // Adds the names of the entries created, written, renamed, removed or
  // changed otherwise since Start or the last call (a name may come more than
  // once). False when track was lost (too many changes at once, the folder
  // itself moved, went away or was replaced): everything must be looked at
  // again, and Start called anew.
  bool TakeChanged(std::vector<std::u16string>& names);

 private:
  int m_handle = -1;
  std::string m_folder;  // as the system names it
  unsigned long long m_folderId = 0;
  unsigned long long m_folderDevice = 0;
};
