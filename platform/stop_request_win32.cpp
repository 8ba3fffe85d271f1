/*
 * Turns console control events into a flag that the running work polls.
 */
#include <windows.h>

#include <atomic>

#include "platform/stop_request.h"

namespace {

// Atomic because the system calls the handler on a thread of its own.
std::atomic<bool> g_StopRequested{false};

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      g_StopRequested = true;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void WatchStopRequests() {
  // Cleared first, lest a new request be lost.
  g_StopRequested = false;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void UnwatchStopRequests() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  g_StopRequested = false;
}

bool StopRequested() { return g_StopRequested; }
