#pragma once
// One running instance at a time, by a named lock that the system releases
// when the process ends, however it ends.

enum class InstanceLockResult { kAcquired, kHeldElsewhere, kUnavailable };

// Takes the lock of the given name and keeps it until the process ends or
// ReleaseInstanceLock is called.
InstanceLockResult AcquireInstanceLock(const char* name);
void ReleaseInstanceLock();
