#pragma once
// Local time, with a seam so that tests can fix the clock.

struct LocalTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

LocalTime GetLocalTime();

// Tests only: a function that replaces the system clock; null restores it.
using ClockFunction = LocalTime (*)();
void SetClockForTesting(ClockFunction clock);
