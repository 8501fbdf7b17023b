/*
 * Gives the program its time and sleeps through one replaceable object: Clock() picks the test
 * clock while one is set, else the system clock.
 */
#include "foundation/base/clock.h"

#include <atomic>

namespace clock_seam {

uint64_t SystemClock::SystemTimeNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return ToUint64(now);
}

SYSTEMTIME SystemClock::LocalTimeNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return now;
}

void SystemClock::Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

namespace {

SystemClock g_systemClock;
std::atomic<IClock*> g_testClock{nullptr};

}  // namespace

IClock& Clock() {
  // Loaded once, so the pointer tested is the pointer used even if another thread swaps it.
  IClock* test = g_testClock.load(std::memory_order_acquire);
  return test ? *test : g_systemClock;
}

// The clock is not owned and must live until it is replaced; nullptr brings the system clock back.
void SetClockForTest(IClock* clock) { g_testClock.store(clock, std::memory_order_release); }

}  // namespace clock_seam
