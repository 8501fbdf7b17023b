#include "tests/bench/schedule_bench.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "core/com_object.h"
#include "core/run_state_file.h"
#include "core/upd_policy.h"
#include "foundation/base/clock.h"

namespace {

constexpr double kIdleLimitSecondsPerHour = 0.1;
constexpr double kStopLimitSeconds = 1.1;
constexpr int kStopRounds = 8;

ULONGLONG Units(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// User and kernel time of the whole process so far, in 100 ns units (kept
// as integers: compared as doubles, x87 excess precision would tell equal
// values apart).
ULONGLONG ProcessCpuUnits() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return Units(kernel) + Units(user);
}

double Now() {
  LARGE_INTEGER frequency, counter;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The system clock, measuring on the way how long the worker thread stays
// awake between two sleeps: with one thread, an upper bound of the CPU time
// it takes, at a far finer grain than the process times (which move in
// scheduler ticks of 10 to 16 ms).
class AwakeMeasuringClock final : public clock_seam::SystemClock {
 public:
  void Sleep(DWORD milliseconds) override {
    const LONGLONG asleep = Ticks();
    if (wokeAt_ > 0) {
      awakeTicks_ += asleep - wokeAt_;
      ++passes_;
    }
    ::Sleep(milliseconds);
    wokeAt_ = Ticks();
  }

  // Read from another thread while the worker runs.
  double AwakeSeconds() const { return static_cast<double>(awakeTicks_.load()) / static_cast<double>(Frequency()); }
  int Passes() const { return passes_.load(); }

 private:
  static LONGLONG Ticks() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }
  static LONGLONG Frequency() {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }

  LONGLONG wokeAt_ = 0;  // the worker's own
  std::atomic<LONGLONG> awakeTicks_{0};
  std::atomic<int> passes_{0};
};

// Burns CPU until the process times move, to show their grain.
double ProcessTimeGrain() {
  const ULONGLONG start = ProcessCpuUnits();
  ULONGLONG now = start;
  const DWORD begun = ::GetTickCount();
  volatile unsigned spin = 0;
  while (now == start && ::GetTickCount() - begun < 2000) {
    for (int i = 0; i < 100000; ++i) spin = spin + 1;
    now = ProcessCpuUnits();
  }
  return static_cast<double>(now - start) / 1e7;
}

// CPU of the whole process by its process times over a stretch of idle
// time, per hour.
struct IdleCost {
  double processPerHour = 0;
  double elapsed = 0;
};

IdleCost MeasureIdle(int seconds) {
  IdleCost cost;
  const ULONGLONG cpuBefore = ProcessCpuUnits();
  const double before = Now();
  ::Sleep(static_cast<DWORD>(seconds) * 1000);
  cost.elapsed = Now() - before;
  const ULONGLONG cpu = ProcessCpuUnits() - cpuBefore;
  cost.processPerHour = static_cast<double>(cpu) / 1e7 * 3600.0 / cost.elapsed;
  return cost;
}

VComObject<CUpdPolicy>* NewPolicy() {
  auto* policy = new VComObject<CUpdPolicy>();
  policy->AddRef();
  return policy;
}

// A started object with nothing due: no state file, so every check waits
// its full interval from now.
bool StartIdle(VComObject<CUpdPolicy>* policy) {
  ::DeleteFileW(RunStateFilePath().c_str());
  if (FAILED(policy->Start())) {
    std::printf("  Start failed\n");
    return false;
  }
  return true;
}

void StopAndRelease(VComObject<CUpdPolicy>* policy) {
  policy->Stop();
  policy->Wait(INFINITE);
  policy->Release();
}

}  // namespace

namespace bench {

bool BenchIdlePolicy(int idleSeconds) {
  bool ok = true;

  // Idle cost: the process does nothing else while the worker thread runs.
  {
    const double grain = ProcessTimeGrain();
    if (grain <= 0) {
      std::printf("  the process times do not move\n");
      return false;
    }
    AwakeMeasuringClock clock;
    clock_seam::SetClockForTest(&clock);
    VComObject<CUpdPolicy>* policy = NewPolicy();
    if (!StartIdle(policy)) return false;
    ::Sleep(2000);  // past the thread's start-up
    const double awakeBefore = clock.AwakeSeconds();
    const int passesBefore = clock.Passes();
    const IdleCost cost = MeasureIdle(idleSeconds);
    const double awake = clock.AwakeSeconds() - awakeBefore;
    const int passes = clock.Passes() - passesBefore;
    StopAndRelease(policy);
    clock_seam::SetClockForTest(nullptr);

    const double awakePerHour = awake * 3600.0 / cost.elapsed;
    // Below one grain the process times read 0: the bound is then one
    // grain over the measured time.
    const double bound = std::max(cost.processPerHour, grain * 3600.0 / cost.elapsed);
    const bool within = cost.processPerHour <= kIdleLimitSecondsPerHour && awakePerHour <= kIdleLimitSecondsPerHour;
    std::printf("%-28s %8.4f s CPU per hour by the process times (over %.1f s; they move by %.3f s, so below %.2f)\n",
                "idle started policy", cost.processPerHour, cost.elapsed, grain, bound);
    std::printf("%-28s %8.4f s per hour awake in its passes (%d passes, %.1f us each)   (needs <= %.2f) %s\n", "",
                awakePerHour, passes, passes > 0 ? awake / passes * 1e6 : 0.0, kIdleLimitSecondsPerHour,
                within ? "ok" : "TOO COSTLY");
    ok = ok && within;
  }

  // Stop to Wait: Stop lands anywhere in the worker's one-second sleep; the
  // worst of several rounds counts.
  {
    std::vector<double> latencies;
    for (int round = 0; round < kStopRounds; ++round) {
      VComObject<CUpdPolicy>* policy = NewPolicy();
      if (!StartIdle(policy)) return false;
      ::Sleep(1500 + 113 * round);  // a different point of the sleep each round
      const double start = Now();
      policy->Stop();
      const DWORD waited = policy->Wait(INFINITE);
      latencies.push_back(Now() - start);
      policy->Release();
      if (waited != WAIT_OBJECT_0) {
        std::printf("  Wait failed\n");
        return false;
      }
    }
    std::sort(latencies.begin(), latencies.end());
    const double worst = latencies.back();
    const bool within = worst <= kStopLimitSeconds;
    std::printf("%-28s %8.3f s worst, %.3f s median of %d   (needs <= %.1f s) %s\n", "Stop to Wait, idle", worst,
                latencies[latencies.size() / 2], kStopRounds, kStopLimitSeconds, within ? "ok" : "TOO SLOW");
    ok = ok && within;
  }
  ::DeleteFileW(RunStateFilePath().c_str());
  return ok;
}

}  // namespace bench
