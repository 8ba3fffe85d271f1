/*
 * Gives the local time as calendar fields, from the override when one is set, else from the system
 * clock.
 */
#include "platform/clock.h"

#include <time.h>

namespace {
// Tests fix the clock (test/seams.h); null is the system's.
using ClockFunction = LocalTime (*)();
ClockFunction g_ClockOverride = nullptr;
}

LocalTime GetLocalTime() {
  if (g_ClockOverride != nullptr) return g_ClockOverride();
  time_t now = time(nullptr);
  struct tm parts {};
  if (localtime_r(&now, &parts) == nullptr) return LocalTime{1970, 1, 1, 0, 0, 0};
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void SetClockForTesting(ClockFunction clock) { g_ClockOverride = clock; }
