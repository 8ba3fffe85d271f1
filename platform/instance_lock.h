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
