#include <windows.h>

#include <string>

#include "platform/instance_lock.h"
#include "platform/codepage.h"

namespace {
HANDLE g_hInstanceMutex = nullptr;
}

InstanceLockResult AcquireInstanceLock(const char* name, std::string_view) {
  if (g_hInstanceMutex != nullptr) return InstanceLockResult::kAcquired;
  auto wide = SjisToWide(name);
  if (!wide) return InstanceLockResult::kUnavailable;
  HANDLE h = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(wide->c_str()));
  if (h == nullptr) return InstanceLockResult::kUnavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    ReleaseMutex(h);
    CloseHandle(h);
    return InstanceLockResult::kHeldElsewhere;
  }
  g_hInstanceMutex = h;
  return InstanceLockResult::kAcquired;
}

void ReleaseInstanceLock() {
  if (g_hInstanceMutex != nullptr) {
    ReleaseMutex(g_hInstanceMutex);
    CloseHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
  }
}

// A named mutex carries no note.
std::string InstanceLockHolder(const char*) { return std::string(); }
