#include "platform/clock.h"

#include <windows.h>

namespace {
ClockFunction g_ClockOverride = nullptr;
}

LocalTime GetLocalTime() {
  if (g_ClockOverride != nullptr) return g_ClockOverride();
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

void SetClockForTesting(ClockFunction clock) { g_ClockOverride = clock; }
