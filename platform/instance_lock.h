#pragma once
// One running instance at a time, by a named lock that the system releases
// when the process ends, however it ends.

#include <string>
#include <string_view>

enum class InstanceLockResult { kAcquired, kHeldElsewhere, kUnavailable };

// Takes the lock of the given name and keeps it until the process ends or
// ReleaseInstanceLock is called. The holder notes its process id and what it
// is (UTF-8, one line: "nelvarin-cli watch ...") where the platform can, so
// that a second instance can say what stands in its way.
InstanceLockResult AcquireInstanceLock(const char* name, std::string_view what = {});
void ReleaseInstanceLock();

// What the holder of the lock noted ("<pid> <what>", UTF-8); empty when
// nothing can be told.
std::string InstanceLockHolder(const char* name);

// The same one-instance lock held on a folder (the program's work folder): a
// lock file in it that the system locks for this process. A named lock lives
// in the session (XDG_RUNTIME_DIR, the desktop), so two sessions, a scheduled
// job beside a shell, would each have one; the folder's lock binds every
// instance that works in the folder, whatever session it runs in. The holder
// notes its process id and what it is in the file, as above. One folder per
// process: taking another lets go of the first.
InstanceLockResult AcquireFolderLock(const char* cp932LockFile, std::string_view what = {});
void ReleaseFolderLock();

// What the holder of the folder's lock noted ("<pid> <what>", UTF-8); empty
// when nothing can be told.
std::string FolderLockHolder(const char* cp932LockFile);
