#pragma once
// A watch's clock that moves only when the test says: Advance moves it on,
// lets the watch take its turn, and returns once the watch waits again, so
// that what the watch did at that time can be checked at once. The folder's
// real change notifications still reach the watch at every turn.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "process/watch_clock.h"

class ManualClock : public WatchClock {
 public:
  TimePoint Now() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
  }

  // Every wait ends at the next Advance (or Release), whatever its timeout:
  // the watch looks again then, as it may after a change in the folder.
  void Wait(std::chrono::milliseconds, const std::function<void(std::chrono::milliseconds)>& wake) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waitingAt = m_turn;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_released || m_turn != m_waitingAt; });
    m_waitingAt = -1;
    lock.unlock();
    // The changes the system noted meanwhile, without waiting for more.
    if (wake) wake(std::chrono::milliseconds(0));
  }

  // Moves the clock on by step, and returns once the watch has taken its
  // turn and waits again.
  void Advance(std::chrono::milliseconds step) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The watch's first look, before the first step, is over.
    m_cv.wait(lock, [&] { return m_waitingAt >= 0 || m_released; });
    m_now += step;
    ++m_turn;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_waitingAt == m_turn || m_released; });
  }

  // Advances in steps up to total.
  void Pass(std::chrono::milliseconds total, std::chrono::milliseconds step) {
    for (std::chrono::milliseconds done{0}; done < total; done += step) Advance(step);
  }

  // Every wait ends at once from now on: the watch is being stopped.
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  TimePoint m_now = std::chrono::steady_clock::now();
  long m_turn = 0;
  long m_waitingAt = -1;  // the turn the watch waits in, -1 while it works
  bool m_released = false;
};
