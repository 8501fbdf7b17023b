#include "core/upd_thread.h"

#include "foundation/base/clock.h"
#include "foundation/files/log_file.h"

namespace {

uint64_t Now() { return clock_seam::Clock().SystemTimeNow(); }

// A part that throws must not end the thread, nor the host with it: the
// failure becomes a log line naming the step, and the schedule goes on.
template <typename Step>
void Guarded(const wchar_t* step, Step&& run) {
  try {
    run();
  } catch (...) {
    GetLog()->WriteLog(L"UpdThread: %s exception", step);
  }
}

template <typename Times>
auto& LastTime(Times& times, UpdCheck check) {
  switch (check) {
    case UpdCheck::Message:
      return times.m_LastMessage;
    case UpdCheck::Quick:
      return times.m_LastQuick;
    case UpdCheck::Slow:
      break;
  }
  return times.m_LastSlow;
}

int64_t Interval(UpdCheck check, const policy::MachinePolicies& policies) {
  switch (check) {
    case UpdCheck::Message:
      return kMessageInterval;
    case UpdCheck::Quick:
      return QuickInterval(policies);
    case UpdCheck::Slow:
      break;
  }
  return kSlowInterval;
}

// The difference is signed: after the clock has been set back behind a
// time this thread stamped, the check waits until the clock passes that
// time plus the interval instead of running at once.
bool IntervalHasPassed(const RunTimes& times, UpdCheck check, const policy::MachinePolicies& policies) {
  const int64_t elapsed = static_cast<int64_t>(Now() - clock_seam::ToUint64(LastTime(times, check)));
  return elapsed >= Interval(check, policies);
}

// The scheduled quick and slow checks that the policies keep from running.
bool HeldBackByPolicy(UpdCheck check, const policy::MachinePolicies& policies) {
  return check != UpdCheck::Message && policies.ScheduledChecksOff();
}

void StampNow(RunTimes& times, UpdCheck check) { LastTime(times, check) = clock_seam::ToFileTime(Now()); }

const wchar_t* CheckName(UpdCheck check) {
  switch (check) {
    case UpdCheck::Message:
      return L"msg.ini";
    case UpdCheck::Quick:
      return L"quick.ini";
    case UpdCheck::Slow:
      break;
  }
  return L"slow.ini";
}

// The run state file lies in the user's data folder, which the user can
// write: a time stored there ahead of the clock would hold its check off
// for as long as it likes, and with the quick check the virus library
// update. Such a time counts as never checked, so the check is due at once.
void ForgetFutureTimes(RunTimes& times) {
  const uint64_t now = Now();
  for (UpdCheck check : {UpdCheck::Message, UpdCheck::Quick, UpdCheck::Slow}) {
    FILETIME& last = LastTime(times, check);
    if (clock_seam::ToUint64(last) <= now) continue;
    GetLog()->WriteLog(L"UpdThread: %s was last checked in the future, counted as never", CheckName(check));
    last = FILETIME{0, 0};
  }
}

// The virus library runner lives from the first quick check to the end of
// the worker thread. A runner that cannot be set up is dropped and tried
// again at the next quick check.
class VirusRunnerHolder {
 public:
  VirusRunnerHolder(IUpdThreadParts& parts, IZREngVsgUpdateCallbackExt* engineCallback)
      : parts_(parts), engineCallback_(engineCallback) {}
  VirusRunnerHolder(const VirusRunnerHolder&) = delete;
  VirusRunnerHolder& operator=(const VirusRunnerHolder&) = delete;

  void AfterQuickCheck() {
    if (runner_) {
      runner_->Signal();
      return;
    }
    GetLog()->WriteLog(L"UpdThread: virusupdate");
    std::unique_ptr<IVirusRunner> runner = parts_.CreateVirusRunner();
    if (!runner) return;
    if (FAILED(runner->Initialise(engineCallback_))) return;
    if (FAILED(StartRunnableThread(runner->Runnable(), runner->Thread()))) {
      runner->ReleaseResources();
      return;
    }
    // From here the runner's thread runs: the runner is kept whatever
    // follows, so it is never destroyed under its own thread.
    runner_ = std::move(runner);
    runner_->Signal();
  }

  void ShutDown() {
    if (!runner_) return;
    try {
      // Stop is raised before the runner is woken: woken first, it could
      // begin one more update after the cancel, and the join would wait for
      // all of it.
      runner_->SetStop();
      if (runner_->HasUpdater()) runner_->CancelUpdater();
      runner_->Signal();
      ::WaitForSingleObject(runner_->Thread().handle.get(), INFINITE);
      runner_->ReleaseResources();
    } catch (...) {
      // Its thread may still be running: let the runner go rather than
      // destroy it under that thread.
      runner_.release();
      throw;
    }
    runner_.reset();
  }

 private:
  IUpdThreadParts& parts_;
  IZREngVsgUpdateCallbackExt* engineCallback_;
  std::unique_ptr<IVirusRunner> runner_;
};

constexpr UpdCheck kChecks[] = {UpdCheck::Message, UpdCheck::Quick, UpdCheck::Slow};

void RunOnePass(IUpdThreadOwner& owner, IUpdThreadParts& parts, RunTimes& times, VirusRunnerHolder& virusRunner,
                policy::MachinePolicies& policies) {
  // A check may run in this pass: the policies are read again first, so
  // that one changed by Group Policy counts from this check on.
  bool mayRun = false;
  for (UpdCheck check : kChecks) mayRun = mayRun || owner.IsDue(check) || IntervalHasPassed(times, check, policies);
  if (mayRun) Guarded(L"policies", [&] { policies = parts.ReadPolicies(); });

  // Flags the host raised in the meantime stay raised: a check the host
  // forces runs whatever the policies say of the schedule.
  bool heldBack[kUpdCheckCount] = {};
  for (UpdCheck check : kChecks) {
    if (!IntervalHasPassed(times, check, policies)) continue;
    if (HeldBackByPolicy(check, policies)) {
      heldBack[static_cast<int>(check)] = true;
    } else {
      owner.MarkDue(check);
    }
  }

  // A check is stamped after it has run, whatever its outcome, so a failed
  // check is retried only after a full interval.
  if (!owner.StopRequested() && owner.IsDue(UpdCheck::Message)) {
    GetLog()->WriteLog(L"UpdThread: msg.ini");
    Guarded(L"msg.ini", [&] { parts.RunMessageCheck(owner); });
    owner.ClearDue(UpdCheck::Message);
    StampNow(times, UpdCheck::Message);
  }
  // A check held back by the policies is stamped as if it had run: its
  // time comes round again after a full interval, rather than at every
  // pass until the policy changes.
  const bool quickDue = owner.IsDue(UpdCheck::Quick);
  if (!owner.StopRequested() && (quickDue || heldBack[static_cast<int>(UpdCheck::Quick)])) {
    if (quickDue) {
      GetLog()->WriteLog(L"UpdThread: quick.ini");
      Guarded(L"quick.ini", [&] { parts.RunManifestCheck(owner, UpdCheck::Quick); });
    } else {
      GetLog()->WriteLog(L"UpdThread: quick.ini not run: ScheduledUpdates is 0");
    }
    // The virus-signature library follows the quick schedule only, and goes
    // on when the policies hold the quick check back.
    Guarded(L"virusupdate", [&] { virusRunner.AfterQuickCheck(); });
    owner.ClearDue(UpdCheck::Quick);
    StampNow(times, UpdCheck::Quick);
  }
  const bool slowDue = owner.IsDue(UpdCheck::Slow);
  if (!owner.StopRequested() && (slowDue || heldBack[static_cast<int>(UpdCheck::Slow)])) {
    if (slowDue) {
      GetLog()->WriteLog(L"UpdThread: slow.ini");
      Guarded(L"slow.ini", [&] { parts.RunManifestCheck(owner, UpdCheck::Slow); });
    } else {
      GetLog()->WriteLog(L"UpdThread: slow.ini not run: ScheduledUpdates is 0");
    }
    owner.ClearDue(UpdCheck::Slow);
    StampNow(times, UpdCheck::Slow);
  }
  if (!owner.StopRequested()) clock_seam::Clock().Sleep(1000);
}

}  // namespace

static_assert(kQuickInterval == policy::kLeastQuickCheckMinutes * kMinute,
              "the policies' least quick period is the built-in one");

int64_t QuickInterval(const policy::MachinePolicies& policies) {
  return policies.quickCheckMinutes ? static_cast<int64_t>(*policies.quickCheckMinutes) * kMinute : kQuickInterval;
}

HRESULT UpdThread(IUpdThreadOwner& owner, IUpdThreadParts& parts) {
  Guarded(L"recover", [&] { parts.RecoverInterruptedReplacement(); });

  // Without a run state file every check waits a full interval from now.
  const FILETIME start = clock_seam::ToFileTime(Now());
  RunTimes times = {start, start, start};
  Guarded(L"load", [&] { parts.LoadRunTimes(times); });
  ForgetFutureTimes(times);

  policy::MachinePolicies policies;
  Guarded(L"policies", [&] { policies = parts.ReadPolicies(); });

  VirusRunnerHolder virusRunner(parts, owner.EngineCallbackSide());
  while (!owner.StopRequested()) RunOnePass(owner, parts, times, virusRunner, policies);
  Guarded(L"virusupdate", [&] { virusRunner.ShutDown(); });

  Guarded(L"save", [&] { parts.SaveRunTimes(times); });
  return S_OK;
}
