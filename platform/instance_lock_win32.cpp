/*
 * Keeps one instance per name with a named mutex: whoever creates it holds the lock, and finding
 * it already there means another has it. The holder then writes its process id and description
 * into a named section, which InstanceLockHolder reads without touching the mutex. Both handles
 * stay in globals until ReleaseInstanceLock or the end of the process, and a failed note leaves
 * the lock acquired.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/instance_lock.h"
#include "platform/codepage.h"

namespace {
HANDLE g_hInstanceMutex = nullptr;
// The holder's note: a named section of memory beside the mutex, gone with
// the last process that has it open (the holder).
HANDLE g_hHolderNote = nullptr;
constexpr DWORD kNoteBytes = 512;

std::wstring NoteName(const char* name) {
  const std::u16string wide = SjisToWide(name).value_or(u"");
  return std::wstring(wide.begin(), wide.end()) + L".holder";
}
}  // namespace

InstanceLockResult AcquireInstanceLock(const char* name, std::string_view what) {
  // One lock per process: while it is held, a further call succeeds whatever name it gives.
  if (g_hInstanceMutex != nullptr) return InstanceLockResult::kAcquired;
  auto wide = SjisToWide(name);
  if (!wide) return InstanceLockResult::kUnavailable;
  HANDLE h = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(wide->c_str()));
  if (h == nullptr) return InstanceLockResult::kUnavailable;
  // CreateMutexW returns a handle for an existing mutex too, so only the error code, read before
  // any other call, tells the cases apart.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    ReleaseMutex(h);
    CloseHandle(h);
    return InstanceLockResult::kHeldElsewhere;
  }
  g_hInstanceMutex = h;
  const std::wstring noteName = NoteName(name);
  g_hHolderNote = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kNoteBytes, noteName.c_str());
  if (g_hHolderNote != nullptr) {
    if (void* view = MapViewOfFile(g_hHolderNote, FILE_MAP_WRITE, 0, 0, kNoteBytes)) {
      std::string note = std::to_string(GetCurrentProcessId()) + " " + std::string(what);
      // At most 511 bytes of text, so that the copy with its null fits the 512.
      note.resize(std::min<size_t>(note.size(), kNoteBytes - 1));
      std::memcpy(view, note.c_str(), note.size() + 1);
      UnmapViewOfFile(view);
    }
  }
  return InstanceLockResult::kAcquired;
}

void ReleaseInstanceLock() {
  if (g_hInstanceMutex != nullptr) {
    ReleaseMutex(g_hInstanceMutex);
    CloseHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
  }
  if (g_hHolderNote != nullptr) {
    CloseHandle(g_hHolderNote);
    g_hHolderNote = nullptr;
  }
}

std::string InstanceLockHolder(const char* name) {
  const std::wstring noteName = NoteName(name);
  HANDLE note = OpenFileMappingW(FILE_MAP_READ, FALSE, noteName.c_str());
  if (note == nullptr) return std::string();
  std::string text;
  if (const void* view = MapViewOfFile(note, FILE_MAP_READ, 0, 0, kNoteBytes)) {
    const char* chars = static_cast<const char*>(view);
    // Reading stops at the null or after 512 bytes.
    text.assign(chars, strnlen(chars, kNoteBytes));
    UnmapViewOfFile(view);
  }
  CloseHandle(note);
  return text;
}
