#pragma once
// Local time. Tests fix the clock through test/seams.h.

struct LocalTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
};

LocalTime GetLocalTime();
