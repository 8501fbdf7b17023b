#pragma once
// The one seam for "now" and for sleeping, so that schedules and time stamps
// can be tested without waiting. Production code reads the system; a test
// installs its own clock for the length of the test.

#include <windows.h>

#include <cstdint>

namespace clock_seam {

class IClock {
 public:
  virtual ~IClock() = default;
  // System time as a FILETIME count (100 ns units since 1601, UTC).
  virtual uint64_t SystemTimeNow() = 0;
  virtual SYSTEMTIME LocalTimeNow() = 0;
  virtual void Sleep(DWORD milliseconds) = 0;
};

// The system's own time and sleep: the clock production code runs on, and
// the base of test clocks that change only how they sleep.
class SystemClock : public IClock {
 public:
  uint64_t SystemTimeNow() override;
  SYSTEMTIME LocalTimeNow() override;
  void Sleep(DWORD milliseconds) override;
};

IClock& Clock();

// Installs a clock for tests; null restores the system clock. Not exported
// from the DLL.
void SetClockForTest(IClock* clock);

inline uint64_t ToUint64(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME ToFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace clock_seam
