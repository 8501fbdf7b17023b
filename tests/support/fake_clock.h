#pragma once
// A clock the test moves by hand; sleeping advances it instead of waiting.

#include <atomic>
#include <cstdint>

#include "foundation/base/clock.h"

namespace testsupport {

// What the system's own clock says now, in the clock seam's units.
inline uint64_t SystemNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return clock_seam::ToUint64(now);
}

class FakeClock : public clock_seam::IClock {
 public:
  explicit FakeClock(uint64_t now = 0) : now_(now) {}
  uint64_t SystemTimeNow() override { return now_.load(); }
  SYSTEMTIME LocalTimeNow() override { return local_; }
  void Sleep(DWORD milliseconds) override {
    now_ += static_cast<uint64_t>(milliseconds) * 10000;
    ++sleeps_;
  }

  void Advance(uint64_t units) { now_ += units; }
  void Set(uint64_t now) { now_ = now; }
  void SetLocalTime(const SYSTEMTIME& local) { local_ = local; }
  int sleeps() const { return sleeps_.load(); }

 private:
  std::atomic<uint64_t> now_;
  SYSTEMTIME local_{2011, 3, 1, 7, 9, 5, 3, 27};
  std::atomic<int> sleeps_{0};
};

// The system's time, with sleeps cut to a few milliseconds: a worker thread
// started by a test passes through its loop quickly and sees Stop at once,
// while no interval passes that the test did not set up itself.
class ShortSleepClock : public clock_seam::SystemClock {
 public:
  void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds < 5 ? milliseconds : 5); }
};

// Installs a clock for one scope.
class ScopedClock {
 public:
  explicit ScopedClock(clock_seam::IClock* clock) { clock_seam::SetClockForTest(clock); }
  ~ScopedClock() { clock_seam::SetClockForTest(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace testsupport
