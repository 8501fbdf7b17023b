#pragma once
// The policy object's worker thread: once a second it marks the checks whose
// interval has passed, runs the due ones in the order message, quick, slow,
// drives the virus library runner after each quick check, and keeps the
// times of the last checks across restarts.
//
// The machine's policies shape the schedule: QuickCheckMinutes lengthens
// the quick period (the virus library follows it), and ScheduledUpdates 0
// keeps the scheduled quick and slow checks from running; their times still
// come round, the virus library is still updated at each quick one, and
// checks the host forces still run. The policies are read again whenever a
// check may be due, so a pass with nothing to do reads nothing.
//
// The thread knows its owner only through IUpdThreadOwner, and its checks,
// runner and run state file only through the IUpdThreadParts its owner hands
// it, so the schedule can be driven by a test with recording parts and a
// fake clock.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "core/engine_update_callback.h"
#include "core/run_state_file.h"
#include "core/thread_start.h"
#include "core/upd_thread_owner.h"
#include "foundation/base/win_module.h"
#include "product/machine_policies.h"

// Minimum time between two runs of a check, in 100 ns units.
constexpr int64_t kMessageInterval = 6000000000LL;   // 600 s
constexpr int64_t kQuickInterval = 36000000000LL;    // 3,600 s
constexpr int64_t kSlowInterval = 864000000000LL;    // 86,400 s
constexpr int64_t kMinute = 600000000LL;             // 60 s

// The runner that updates the virus-signature library on a thread of its
// own. The worker thread creates it at its first quick check, starts it,
// signals it after every quick check and shuts it down when it ends.
class IVirusRunner {
 public:
  // Destroying closes the runner's event and thread handle.
  virtual ~IVirusRunner() = default;

  // A negative result means the runner is not kept.
  virtual HRESULT Initialise(IZREngVsgUpdateCallbackExt* engineCallback) = 0;
  virtual WinMod::IWinRunnable* Runnable() = 0;
  virtual ThreadSlot& Thread() = 0;
  // Asks the runner's thread for one update (and wakes it at shutdown).
  virtual void Signal() = 0;
  virtual bool HasUpdater() const = 0;
  // Makes an update that is running return early.
  virtual void CancelUpdater() = 0;
  virtual void SetStop() = 0;
  // Stops, cancels, wakes and joins the thread, then lets the updater go.
  virtual void ReleaseResources() = 0;
};

class IUpdThreadParts {
 public:
  virtual void RunMessageCheck(IUpdThreadOwner& owner) = 0;
  // kind is Quick or Slow.
  virtual void RunManifestCheck(IUpdThreadOwner& owner, UpdCheck kind) = 0;
  // Null when the runner cannot be allocated.
  virtual std::unique_ptr<IVirusRunner> CreateVirusRunner() = 0;
  // Replaces each time the run state file holds; the others keep their value.
  virtual void LoadRunTimes(RunTimes& times) = 0;
  virtual void SaveRunTimes(const RunTimes& times) = 0;
  // Mends a program set that a replacement left half-way when the process
  // or the machine stopped, or that a restart left mixed
  // (engine/replacement_recovery.h, engine/restart_check.h).
  virtual void RecoverInterruptedReplacement() = 0;
  // The machine's policies as they are now (product/machine_policies.h).
  virtual policy::MachinePolicies ReadPolicies() = 0;

 protected:
  ~IUpdThreadParts() = default;
};

// The quick check's period under the policies: QuickCheckMinutes when set,
// else an hour.
int64_t QuickInterval(const policy::MachinePolicies& policies);

// The worker thread body of a policy object; returns 0. It first mends a
// program set left half-replaced or mixed by a restart, then loads the
// times (a loaded time that lies ahead of the clock counts as never
// checked) and reads the policies. Nothing thrown by a part leaves it: the
// part's failure is logged, the schedule goes on and the times are saved
// when the thread ends.
HRESULT UpdThread(IUpdThreadOwner& owner, IUpdThreadParts& parts);
