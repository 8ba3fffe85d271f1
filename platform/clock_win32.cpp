#include "platform/clock.h"

#include <windows.h>

namespace {
// Tests fix the clock (test/seams.h); null is the system's.
using ClockFunction = LocalTime (*)();
ClockFunction g_ClockOverride = nullptr;
}

LocalTime GetLocalTime() {
  if (g_ClockOverride != nullptr) return g_ClockOverride();
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

void SetClockForTesting(ClockFunction clock) { g_ClockOverride = clock; }
