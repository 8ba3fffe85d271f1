#pragma once
// The time of a watch that waits for files to settle: now, and the wait until
// the next look. The system's steady clock by default; tests pass a clock
// that moves only when they say, so that settle times pass without waiting.

#include <chrono>
#include <functional>

class WatchClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~WatchClock() = default;
  virtual TimePoint Now() = 0;
  // Waits up to timeout. wake, when given, waits itself for something that
  // ends the wait early (a folder's changes) for at most the time it is given,
  // and is asked at least once.
  virtual void Wait(std::chrono::milliseconds timeout, const std::function<void(std::chrono::milliseconds)>& wake) = 0;
};

// The system's steady clock, and real waits.
WatchClock& SteadyWatchClock();
