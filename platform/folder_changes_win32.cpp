#include "platform/folder_changes.h"

// Not used on Windows: there a folder's listing carries every entry's size
// and time, so looking again costs one listing and no file opens.
bool FolderChanges::Start(const char*) { return false; }

void FolderChanges::Stop() {}

bool FolderChanges::TakeChanged(std::vector<std::u16string>&) { return false; }
