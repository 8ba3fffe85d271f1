#include "platform/stop_request.h"

#include <signal.h>

namespace {

volatile sig_atomic_t g_StopRequested = 0;

void OnStopSignal(int) { g_StopRequested = 1; }

void SetHandler(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read from the terminal (a question) ends with EINTR, so
  // Ctrl-C at a question answers it with Cancel.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void WatchStopRequests() {
  g_StopRequested = 0;
  SetHandler(OnStopSignal);
}

void UnwatchStopRequests() {
  SetHandler(SIG_DFL);
  g_StopRequested = 0;
}

bool StopRequested() { return g_StopRequested != 0; }
