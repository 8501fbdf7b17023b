#include "core/component_thread_parts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/upd_policy.h"
#include "foundation/files/log_file.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_folder.h"

namespace {


constexpr int64_t kSecond = 10000000;  // FILETIME units
constexpr uint64_t kStart = 134000000000000000ULL;

FILETIME At(int64_t seconds) { return clock_seam::ToFileTime(kStart + seconds * kSecond); }

int64_t SecondsOf(const FILETIME& time) {
  return static_cast<int64_t>(clock_seam::ToUint64(time) - kStart) / kSecond;
}

// Everything the worker thread does, in the order it does it. Checks carry
// the second (from kStart) at which they ran.
using Events = std::vector<std::string>;

// Sleeping is where a test steps the schedule: the clock moves one second and
// the test may force a check or raise Stop before the next pass.
class SteppingClock : public testsupport::FakeClock {
 public:
  explicit SteppingClock(Events& events) : FakeClock(kStart), events_(events) {}
  void Sleep(DWORD milliseconds) override {
    FakeClock::Sleep(milliseconds);
    events_.push_back("sleep");
    if (onSleep) onSleep(sleeps());
  }
  int64_t Seconds() { return static_cast<int64_t>(SystemTimeNow() - kStart) / kSecond; }

  std::function<void(int sleeps)> onSleep;

 private:
  Events& events_;
};

// How the fake virus runner behaves.
struct RunnerScript {
  bool allocates = true;
  HRESULT initialiseResult = S_OK;
  bool startFails = false;
  bool hasUpdater = true;
};

class FakeVirusRunner final : public IVirusRunner, public WinMod::IWinRunnable {
 public:
  FakeVirusRunner(Events& events, const RunnerScript& script, IZREngVsgUpdateCallbackExt** engineCallback,
                  std::atomic<int>* runs)
      : events_(events), script_(script), engineCallback_(engineCallback), runs_(runs) {
    // A slot that already holds a handle makes the thread start helper refuse.
    if (script_.startFails) thread_.handle.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  ~FakeVirusRunner() override { events_.push_back("runner destroyed"); }

  HRESULT Initialise(IZREngVsgUpdateCallbackExt* engineCallback) override {
    *engineCallback_ = engineCallback;
    events_.push_back("runner initialise");
    return script_.initialiseResult;
  }
  WinMod::IWinRunnable* Runnable() override { return this; }
  ThreadSlot& Thread() override { return thread_; }
  void Signal() override { events_.push_back("runner signal"); }
  bool HasUpdater() const override { return script_.hasUpdater; }
  void CancelUpdater() override { events_.push_back("runner cancel"); }
  void SetStop() override { events_.push_back("runner stop"); }
  void ReleaseResources() override {
    const bool joined = !script_.startFails && ::WaitForSingleObject(thread_.handle.get(), 0) == WAIT_OBJECT_0;
    events_.push_back(joined ? "runner release after join" : "runner release");
  }

  HRESULT Run() override {
    ++*runs_;
    return S_OK;
  }

 private:
  Events& events_;
  RunnerScript script_;
  IZREngVsgUpdateCallbackExt** engineCallback_;
  std::atomic<int>* runs_;
  ThreadSlot thread_;
};

class RecordingParts final : public IUpdThreadParts {
 public:
  RecordingParts(Events& events, SteppingClock& clock) : events_(events), clock_(clock) {}

  void RunMessageCheck(IUpdThreadOwner& owner) override { Check("message", owner, onMessage); }
  void RunManifestCheck(IUpdThreadOwner& owner, UpdCheck kind) override {
    if (kind == UpdCheck::Quick) Check("quick", owner, onQuick);
    else if (kind == UpdCheck::Slow) Check("slow", owner, onSlow);
    else Check("unexpected kind", owner, nullptr);
  }
  std::unique_ptr<IVirusRunner> CreateVirusRunner() override {
    events_.push_back("runner create");
    if (runnerScripts.empty()) return nullptr;
    const RunnerScript script = runnerScripts.front();
    if (runnerScripts.size() > 1) runnerScripts.erase(runnerScripts.begin());
    if (!script.allocates) return nullptr;
    return std::make_unique<FakeVirusRunner>(events_, script, &engineCallback, &runnerRuns);
  }
  void LoadRunTimes(RunTimes& times) override {
    events_.push_back("load");
    if (onLoad) onLoad(times);
  }
  void SaveRunTimes(const RunTimes& times) override {
    events_.push_back("save");
    saved = times;
    ++saves;
  }
  // Counted apart from the events, which follow the schedule.
  void RecoverInterruptedReplacement() override {
    ++recoveries;
    eventsBeforeRecovery = events_.size();
  }
  // Counted apart from the events as well: the schedule reads them whenever
  // a check may be due.
  policy::MachinePolicies ReadPolicies() override {
    ++policyReads;
    if (onReadPolicies) onReadPolicies();
    return policies;
  }

  int recoveries = 0;
  std::size_t eventsBeforeRecovery = 0;
  policy::MachinePolicies policies;  // what the machine's policies say
  std::atomic<int> policyReads{0};
  std::function<void()> onReadPolicies;
  std::function<void(RunTimes&)> onLoad;
  std::function<void(IUpdThreadOwner&)> onMessage, onQuick, onSlow;
  // One script per runner creation; the last one repeats. None: no runner.
  std::vector<RunnerScript> runnerScripts;

  RunTimes saved = {};
  std::atomic<int> saves{0};
  IZREngVsgUpdateCallbackExt* engineCallback = nullptr;
  std::atomic<int> runnerRuns{0};

 private:
  void Check(const char* name, IUpdThreadOwner& owner, const std::function<void(IUpdThreadOwner&)>& hook) {
    events_.push_back(std::string(name) + "@" + std::to_string(clock_.Seconds()));
    if (hook) hook(owner);
  }

  Events& events_;
  SteppingClock& clock_;
};

class UpdThreadTest : public ::testing::Test {
 protected:
  UpdThreadTest() : clock_(events_), scopedClock_(&clock_), parts_(events_, clock_) {
    SetUpdThreadPartsForTest(&parts_);
    policy_ = new VComObject<CUpdPolicy>();
    policy_->AddRef();
    // A schedule that never ends would hang the test: a simulated month is
    // far beyond any case here.
    clock_.onSleep = [this](int sleeps) { StopAfterTooManySleeps(sleeps); };
  }
  ~UpdThreadTest() override {
    policy_->Release();
    SetUpdThreadPartsForTest(nullptr);
  }

  void StepHook(std::function<void(int sleeps)> hook) {
    clock_.onSleep = [this, hook](int sleeps) {
      hook(sleeps);
      StopAfterTooManySleeps(sleeps);
    };
  }
  void StopAtSleep(int n) {
    StepHook([this, n](int sleeps) {
      if (sleeps == n) policy_->Stop();
    });
  }
  void StopAfter(std::function<void(IUpdThreadOwner&)>& check) {
    check = [this](IUpdThreadOwner&) { policy_->Stop(); };
  }
  void LoadTimes(int64_t message, int64_t quick, int64_t slow) {
    parts_.onLoad = [=](RunTimes& times) { times = {At(message), At(quick), At(slow)}; };
  }
  void RunThread() { EXPECT_HR(S_OK, UpdThread(policy_->ThreadOwner(), parts_)); }

  Events ChecksOnly() const {
    Events checks;
    for (const std::string& event : events_) {
      if (event != "sleep") checks.push_back(event);
    }
    return checks;
  }

  Events events_;
  SteppingClock clock_;
  testsupport::ScopedClock scopedClock_;
  RecordingParts parts_;
  VComObject<CUpdPolicy>* policy_ = nullptr;

 private:
  void StopAfterTooManySleeps(int sleeps) {
    if (sleeps < 30 * 86400) return;
    ADD_FAILURE() << "the worker thread did not stop";
    policy_->Stop();
  }
};

TEST_F(UpdThreadTest, FirstStartWithoutStateRunsNoCheckForTenMinutes) {
  StopAfter(parts_.onMessage);
  RunThread();

  // Passes at seconds 0..599 find nothing due; the pass at 600 runs the
  // message check, whose hook stops the thread before it sleeps again.
  EXPECT_EQ(600, clock_.sleeps());
  EXPECT_EQ((Events{"load", "message@600", "save"}), ChecksOnly());
  EXPECT_EQ(600, SecondsOf(parts_.saved.m_LastMessage));
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastQuick));
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastSlow));
}

TEST_F(UpdThreadTest, ChecksRunInTheirIntervalsFromAFirstStart) {
  // Simulated day and a second: message every 600 s, quick hourly, slow once.
  StepHook([this](int sleeps) {
    if (sleeps == 86401) policy_->Stop();
  });
  RunThread();

  int messages = 0, quicks = 0, slows = 0;
  for (const std::string& event : events_) {
    messages += event.rfind("message@", 0) == 0;
    quicks += event.rfind("quick@", 0) == 0;
    slows += event.rfind("slow@", 0) == 0;
  }
  EXPECT_EQ(144, messages);
  EXPECT_EQ(24, quicks);
  EXPECT_EQ(1, slows);
  EXPECT_EQ(86400, SecondsOf(parts_.saved.m_LastSlow));
}

// The machine's policies of a case.
policy::MachinePolicies AsBuilt() { return policy::MachinePolicies{}; }
policy::MachinePolicies Scheduled(bool on) {
  policy::MachinePolicies policies;
  policies.scheduledUpdates = on;
  return policies;
}
policy::MachinePolicies QuickEvery(std::uint32_t minutes) {
  policy::MachinePolicies policies;
  policies.quickCheckMinutes = minutes;
  return policies;
}

struct FirstPassCase {
  const char* name;
  int64_t message, quick, slow;  // loaded times, seconds from the start
  bool forceMessage, forceQuick, forceSlow;
  std::vector<std::string> expected;  // up to and with the first sleep
  policy::MachinePolicies policies = AsBuilt();
};

class UpdThreadFirstPassTest : public UpdThreadTest, public ::testing::WithParamInterface<FirstPassCase> {};

TEST_P(UpdThreadFirstPassTest, RunsTheDueChecksInOrderThenSleeps) {
  const FirstPassCase& c = GetParam();
  parts_.policies = c.policies;
  LoadTimes(c.message, c.quick, c.slow);
  if (c.forceMessage) policy_->CheckMessageNow();
  if (c.forceQuick) policy_->CheckManifestNow(0);
  if (c.forceSlow) policy_->CheckManifestNow(1);
  StopAtSleep(1);
  RunThread();

  std::vector<std::string> expected = {"load"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  expected.push_back("save");
  EXPECT_EQ(expected, events_);
  // A flag is cleared once its check has run.
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Message));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Quick));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Slow));
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, UpdThreadFirstPassTest,
    ::testing::Values(
        FirstPassCase{"NothingDue", -599, -3599, -86399, false, false, false, {"sleep"}},
        FirstPassCase{"OldMessageTime", -600, -3599, -86399, false, false, false, {"message@0", "sleep"}},
        FirstPassCase{"OldQuickTime", -599, -3600, -86399, false, false, false,
                      {"quick@0", "runner create", "sleep"}},
        FirstPassCase{"OldSlowTime", -599, -3599, -86400, false, false, false, {"slow@0", "sleep"}},
        FirstPassCase{"AllDue", -600, -3600, -86400, false, false, false,
                      {"message@0", "quick@0", "runner create", "slow@0", "sleep"}},
        FirstPassCase{"AllForced", 0, 0, 0, true, true, true,
                      {"message@0", "quick@0", "runner create", "slow@0", "sleep"}},
        FirstPassCase{"SlowForcedMessageDue", -600, 0, 0, false, false, true, {"message@0", "slow@0", "sleep"}},
        FirstPassCase{"TimesLongAgo", -40000000, -40000000, -40000000, false, false, false,
                      {"message@0", "quick@0", "runner create", "slow@0", "sleep"}},
        // Scheduled checks off: the quick and slow times come round without a
        // check, the virus library still follows the quick one.
        FirstPassCase{"ScheduledOffHoldsBackQuickAndSlow", -600, -3600, -86400, false, false, false,
                      {"message@0", "runner create", "sleep"}, Scheduled(false)},
        FirstPassCase{"ScheduledOffTheHostsForcedChecksRun", 0, 0, 0, false, true, true,
                      {"quick@0", "runner create", "slow@0", "sleep"}, Scheduled(false)},
        FirstPassCase{"ScheduledOnAsBuilt", -600, -3600, -86400, false, false, false,
                      {"message@0", "quick@0", "runner create", "slow@0", "sleep"}, Scheduled(true)},
        FirstPassCase{"QuickPeriodNotYetPassed", -599, -14399, -86399, false, false, false, {"sleep"},
                      QuickEvery(240)},
        FirstPassCase{"QuickPeriodPassed", -599, -14400, -86399, false, false, false,
                      {"quick@0", "runner create", "sleep"}, QuickEvery(240)}),
    [](const ::testing::TestParamInfo<FirstPassCase>& info) { return std::string(info.param.name); });

TEST_F(UpdThreadTest, CheckIsStampedAfterItRan) {
  LoadTimes(-600, 0, 0);
  // The message check takes five minutes; the next one is due ten minutes
  // after it ended, not after it began.
  int messages = 0;
  parts_.onMessage = [this, &messages](IUpdThreadOwner&) {
    clock_.Advance(300 * kSecond);
    if (++messages == 2) policy_->Stop();
  };
  RunThread();

  EXPECT_EQ((Events{"load", "message@0", "message@900", "save"}), ChecksOnly());
  EXPECT_EQ(1200, SecondsOf(parts_.saved.m_LastMessage));
}

TEST_F(UpdThreadTest, ForcedCheckRunsAtTheNextPass) {
  StepHook([this](int sleeps) {
    if (sleeps == 5) policy_->CheckManifestNow(1);
    if (sleeps == 6) policy_->CheckMessageNow();
    if (sleeps == 7) policy_->Stop();
  });
  RunThread();

  EXPECT_EQ((Events{"load", "slow@5", "message@6", "save"}), ChecksOnly());
  EXPECT_EQ(5, SecondsOf(parts_.saved.m_LastSlow));
  EXPECT_EQ(6, SecondsOf(parts_.saved.m_LastMessage));
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastQuick));
}

TEST_F(UpdThreadTest, StopDuringSleepEndsTheLoopAndSavesTheTimes) {
  LoadTimes(-100, -200, -300);
  StopAtSleep(3);
  RunThread();

  EXPECT_EQ((Events{"load", "sleep", "sleep", "sleep", "save"}), events_);
  EXPECT_EQ(1, parts_.saves.load());
  EXPECT_EQ(-100, SecondsOf(parts_.saved.m_LastMessage));
  EXPECT_EQ(-200, SecondsOf(parts_.saved.m_LastQuick));
  EXPECT_EQ(-300, SecondsOf(parts_.saved.m_LastSlow));
}

// A program set that a replacement left half-way is mended once, before
// anything else the thread does.
TEST_F(UpdThreadTest, MendsAnInterruptedReplacementFirstAndOnce) {
  StopAtSleep(2);
  RunThread();
  EXPECT_EQ(1, parts_.recoveries);
  EXPECT_EQ(0u, parts_.eventsBeforeRecovery);
}

TEST_F(UpdThreadTest, StopInsideACheckSkipsTheRestOfThePass) {
  LoadTimes(-600, -3600, -86400);
  StopAfter(parts_.onMessage);
  RunThread();

  // No quick or slow check and no sleep after the stop; the quick and slow
  // times keep their loaded values.
  EXPECT_EQ((Events{"load", "message@0", "save"}), events_);
  EXPECT_EQ(-3600, SecondsOf(parts_.saved.m_LastQuick));
  EXPECT_EQ(-86400, SecondsOf(parts_.saved.m_LastSlow));
}

TEST_F(UpdThreadTest, StopBeforeTheFirstPassRunsNothingAndSavesTheLoadedTimes) {
  // The file held only the message time; the others start as "now".
  parts_.onLoad = [](RunTimes& times) { times.m_LastMessage = At(-5000); };
  clock_.Advance(42 * kSecond);
  policy_->CheckMessageNow();
  policy_->Stop();
  RunThread();

  EXPECT_EQ((Events{"load", "save"}), events_);
  EXPECT_EQ(-5000, SecondsOf(parts_.saved.m_LastMessage));
  EXPECT_EQ(42, SecondsOf(parts_.saved.m_LastQuick));
  EXPECT_EQ(42, SecondsOf(parts_.saved.m_LastSlow));
}

TEST_F(UpdThreadTest, StoredTimesAheadOfTheClockCountAsNeverChecked) {
  // The run state file lies in the user's data folder. Times stored there a
  // day ahead of the clock, or as far ahead as a FILETIME goes, would hold
  // their checks (and the virus library update) off until then: they count
  // as never checked. A time of now keeps its check waiting.
  parts_.onLoad = [](RunTimes& times) { times = {At(86400), FILETIME{0xFFFFFFFF, 0x7FFFFFFF}, At(0)}; };
  StopAfter(parts_.onQuick);
  RunThread();

  EXPECT_EQ((Events{"load", "message@0", "quick@0", "runner create", "save"}), ChecksOnly());
  EXPECT_EQ(0, clock_.sleeps());
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastMessage));
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastQuick));
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastSlow));
}

TEST_F(UpdThreadTest, ClockSetBackByOneSecondAfterACheck) {
  LoadTimes(-600, 0, 0);
  StepHook([this](int sleeps) {
    if (sleeps == 1) clock_.Advance(static_cast<uint64_t>(-2 * kSecond));  // back to second -1
    if (clock_.Seconds() >= 700) policy_->Stop();
  });
  RunThread();

  // Last message at second 0; the clock went back to -1, so the next one is
  // due at 600, not at once.
  EXPECT_EQ((Events{"load", "message@0", "message@600", "save"}), ChecksOnly());
}

// --- The machine's policies -----------------------------------------------------

TEST_F(UpdThreadTest, QuickCheckMinutesSetsThePeriodOfTheQuickCheckAndTheVirusLibrary) {
  parts_.policies = QuickEvery(240);
  parts_.runnerScripts = {RunnerScript{}};
  StepHook([this](int sleeps) {
    if (sleeps == 86401) policy_->Stop();
  });
  RunThread();

  Events quicks;
  int messages = 0, signals = 0;
  for (const std::string& event : events_) {
    if (event.rfind("quick@", 0) == 0) quicks.push_back(event);
    messages += event.rfind("message@", 0) == 0;
    signals += event == "runner signal";
  }
  EXPECT_EQ((Events{"quick@14400", "quick@28800", "quick@43200", "quick@57600", "quick@72000",
                    "quick@86400"}), quicks);
  EXPECT_EQ(144, messages) << "the message check keeps its period";
  EXPECT_EQ(6 + 1, signals) << "one signal per quick check, one at shutdown";
}

TEST_F(UpdThreadTest, AHeldBackCheckIsStampedAndComesRoundAfterItsInterval) {
  parts_.policies = Scheduled(false);
  LoadTimes(0, -3600, -86400);
  StepHook([this](int sleeps) {
    if (sleeps == 3601) policy_->Stop();
  });
  RunThread();

  for (const std::string& event : events_) {
    EXPECT_EQ(std::string::npos, event.find("quick@")) << event;
    EXPECT_EQ(std::string::npos, event.find("slow@")) << event;
  }
  // Held back at 0 and again at 3600: the virus library both times.
  EXPECT_EQ(2, std::count(events_.begin(), events_.end(), std::string("runner create")));
  EXPECT_EQ(3600, SecondsOf(parts_.saved.m_LastQuick));
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastSlow));
}

// The policies are read again when a check may run, not in a pass with
// nothing to do: a policy that Group Policy changes counts from the next
// check on, and an idle thread reads nothing.
TEST_F(UpdThreadTest, PoliciesAreReadAgainWhenACheckMayRun) {
  parts_.policies = Scheduled(false);
  LoadTimes(0, -3600, 0);
  StepHook([this](int sleeps) {
    if (sleeps == 10) parts_.policies = AsBuilt();  // scheduled checks on again
    if (sleeps == 3601) policy_->Stop();
  });
  RunThread();

  EXPECT_EQ(events_.end(), std::find(events_.begin(), events_.end(), "quick@0"));
  EXPECT_NE(events_.end(), std::find(events_.begin(), events_.end(), "quick@3600"));
  // At the start, at the held-back quick check, at the message checks of
  // 600 ... 3600 and at the quick check of 3600 (the same pass as the last
  // message check): nowhere else in 3,601 passes.
  EXPECT_EQ(1 + 1 + 6, parts_.policyReads.load());
}

// --- The virus library runner -------------------------------------------------

TEST_F(UpdThreadTest, RunnerIsCreatedAtTheFirstQuickCheckAndSignalledAfterEach) {
  parts_.runnerScripts = {RunnerScript{}};
  policy_->CheckManifestNow(0);
  StepHook([this](int sleeps) {
    if (sleeps == 1) policy_->CheckManifestNow(0);
    if (sleeps == 2) policy_->Stop();
  });
  RunThread();

  EXPECT_EQ((Events{"load", "quick@0", "runner create", "runner initialise", "runner signal",
                    "quick@1", "runner signal",
                    // shutdown: stop, cancel, wake, join, release, destroy
                    "runner stop", "runner cancel", "runner signal", "runner release after join",
                    "runner destroyed", "save"}), ChecksOnly());
  EXPECT_EQ(static_cast<IZREngVsgUpdateCallbackExt*>(policy_), parts_.engineCallback);
  EXPECT_EQ(1, parts_.runnerRuns.load());
}

TEST_F(UpdThreadTest, RunnerWithoutUpdaterIsNotCancelledAtShutdown) {
  RunnerScript noUpdater;
  noUpdater.hasUpdater = false;
  parts_.runnerScripts = {noUpdater};
  policy_->CheckManifestNow(0);
  StopAtSleep(1);
  RunThread();

  EXPECT_EQ((Events{"load", "quick@0", "runner create", "runner initialise", "runner signal",
                    "runner stop", "runner signal", "runner release after join",
                    "runner destroyed", "save"}), ChecksOnly());
}

struct RunnerFailureCase {
  const char* name;
  RunnerScript failing;
  std::vector<std::string> failedSetUp;  // after "runner create"
};

class UpdThreadRunnerFailureTest : public UpdThreadTest, public ::testing::WithParamInterface<RunnerFailureCase> {};

TEST_P(UpdThreadRunnerFailureTest, RunnerThatCannotBeSetUpIsDroppedAndTriedAgain) {
  const RunnerFailureCase& c = GetParam();
  parts_.runnerScripts = {c.failing, RunnerScript{}};
  policy_->CheckManifestNow(0);
  StepHook([this](int sleeps) {
    if (sleeps == 1) policy_->CheckManifestNow(0);
    if (sleeps == 2) policy_->Stop();
  });
  RunThread();

  std::vector<std::string> expected = {"load", "quick@0", "runner create"};
  expected.insert(expected.end(), c.failedSetUp.begin(), c.failedSetUp.end());
  for (const char* event : {"quick@1", "runner create", "runner initialise", "runner signal", "runner stop",
                            "runner cancel", "runner signal", "runner release after join", "runner destroyed", "save"}) {
    expected.push_back(event);
  }
  EXPECT_EQ(expected, ChecksOnly());
  // Only the second runner's thread ever ran.
  EXPECT_EQ(1, parts_.runnerRuns.load());
}

RunnerScript NotAllocated() {
  RunnerScript script;
  script.allocates = false;
  return script;
}
RunnerScript InitialiseFails() {
  RunnerScript script;
  script.initialiseResult = E_NOINTERFACE;
  return script;
}
RunnerScript StartFails() {
  RunnerScript script;
  script.startFails = true;
  return script;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, UpdThreadRunnerFailureTest,
    ::testing::Values(RunnerFailureCase{"NotAllocated", NotAllocated(), {}},
                      RunnerFailureCase{"InitialiseFails", InitialiseFails(), {"runner initialise", "runner destroyed"}},
                      RunnerFailureCase{"StartFails", StartFails(),
                                        {"runner initialise", "runner release", "runner destroyed"}}),
    [](const ::testing::TestParamInfo<RunnerFailureCase>& info) { return std::string(info.param.name); });

TEST_F(UpdThreadTest, InitialiseResultAboveZeroKeepsTheRunner) {
  RunnerScript keptWithS_FALSE;
  keptWithS_FALSE.initialiseResult = S_FALSE;
  parts_.runnerScripts = {keptWithS_FALSE};
  policy_->CheckManifestNow(0);
  StopAtSleep(1);
  RunThread();

  EXPECT_EQ(1, parts_.runnerRuns.load());
}

// --- Parts that throw -----------------------------------------------------------

TEST_F(UpdThreadTest, CheckThatThrowsIsStampedAndTheScheduleGoesOn) {
  LoadTimes(-600, -3600, 0);
  parts_.onMessage = [](IUpdThreadOwner&) { throw std::bad_alloc(); };
  StopAtSleep(1);
  RunThread();

  EXPECT_EQ((Events{"load", "message@0", "quick@0", "runner create", "sleep", "save"}), events_);
  EXPECT_EQ(0, SecondsOf(parts_.saved.m_LastMessage));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Message));
}

TEST_F(UpdThreadTest, LoadThatThrowsStillRunsTheScheduleAndSaves) {
  parts_.onLoad = [](RunTimes& times) {
    times.m_LastMessage = At(-600);
    throw std::bad_alloc();
  };
  StopAtSleep(1);
  RunThread();

  // The half-loaded time counts, as a partial file's would.
  EXPECT_EQ((Events{"load", "message@0", "sleep", "save"}), events_);
}

// --- Log lines -----------------------------------------------------------------

class UpdThreadLogTest : public UpdThreadTest {
 protected:
  void SetUp() override { GetLog()->Configure(folder_.Child(L"update.log"), true); }
  void TearDown() override { GetLog()->Configure(L"", false); }

  std::vector<std::string> Messages() const { return testsupport::ReadLogMessages(folder_.Child(L"update.log")); }

  testsupport::TempFolder folder_;
};

TEST_F(UpdThreadLogTest, OnePassWithEveryCheckDue) {
  LoadTimes(-600, -3600, -86400);
  StopAtSleep(1);
  RunThread();

  EXPECT_EQ((Events{"UpdThread: msg.ini", "UpdThread: quick.ini", "UpdThread: virusupdate",
                    "UpdThread: slow.ini"}), Messages());
}

TEST_F(UpdThreadLogTest, ChecksHeldBackByThePoliciesSaySo) {
  parts_.policies = Scheduled(false);
  LoadTimes(-600, -3600, -86400);
  StopAtSleep(1);
  RunThread();

  EXPECT_EQ((Events{"UpdThread: msg.ini", "UpdThread: quick.ini not run: ScheduledUpdates is 0",
                    "UpdThread: virusupdate", "UpdThread: slow.ini not run: ScheduledUpdates is 0"}), Messages());
}

TEST_F(UpdThreadLogTest, APartThatThrowsIsLoggedByItsStep) {
  LoadTimes(-600, 0, -86400);
  parts_.onMessage = [](IUpdThreadOwner&) { throw std::bad_alloc(); };
  parts_.onSlow = [](IUpdThreadOwner&) { throw 42; };
  StopAtSleep(1);
  RunThread();

  EXPECT_EQ((Events{"UpdThread: msg.ini", "UpdThread: msg.ini exception", "UpdThread: slow.ini",
                    "UpdThread: slow.ini exception"}), Messages());
}

TEST_F(UpdThreadLogTest, VirusUpdateIsLoggedOnlyWhenARunnerIsCreated) {
  parts_.runnerScripts = {RunnerScript{}};
  policy_->CheckManifestNow(0);
  StepHook([this](int sleeps) {
    if (sleeps == 1) policy_->CheckManifestNow(0);
    if (sleeps == 2) policy_->Stop();
  });
  RunThread();

  EXPECT_EQ((Events{"UpdThread: quick.ini", "UpdThread: virusupdate", "UpdThread: quick.ini"}), Messages());
}

// --- On the policy object's own thread ----------------------------------------

// The worker thread runs with the fake clock too, so it never really sleeps.
class WorkerThreadTest : public UpdThreadTest {
 protected:
  WorkerThreadTest() { clock_.onSleep = nullptr; }
};

TEST_F(WorkerThreadTest, StopAndWaitEndTheThreadAfterItSavedTheTimes) {
  ASSERT_HR(S_OK, policy_->Start());
  policy_->Stop();
  EXPECT_EQ(WAIT_OBJECT_0, policy_->Wait(INFINITE));
  EXPECT_EQ(1, parts_.saves.load());
}

TEST_F(WorkerThreadTest, LastReleaseOfARunningPolicyStopsAndJoinsItsThread) {
  // Regression: releasing the object while its worker thread still ran left
  // that thread reading freed memory.
  ASSERT_HR(S_OK, policy_->Start());
  while (clock_.sleeps() < 3) ::Sleep(0);  // the thread is inside its loop
  policy_->Release();
  policy_ = nullptr;
  EXPECT_EQ(1, parts_.saves.load());
  policy_ = new VComObject<CUpdPolicy>();
  policy_->AddRef();
}

TEST_F(WorkerThreadTest, ReleaseWhileACheckRunsWaitsForTheCheckToEnd) {
  // The check ends when it sees the stop, as a run does at its next status.
  std::atomic<bool> inCheck{false}, checkEnded{false};
  parts_.onMessage = [&](IUpdThreadOwner& owner) {
    inCheck = true;
    while (!owner.StopRequested()) ::Sleep(1);
    checkEnded = true;
  };
  policy_->CheckMessageNow();
  ASSERT_HR(S_OK, policy_->Start());
  while (!inCheck) ::Sleep(1);

  testsupport::FreeWatch freed(policy_);
  EXPECT_EQ(0u, policy_->Release());
  EXPECT_TRUE(checkEnded);
  EXPECT_EQ(1, parts_.saves.load());
  EXPECT_TRUE(freed.Freed());
  policy_ = new VComObject<CUpdPolicy>();
  policy_->AddRef();
}

TEST_F(WorkerThreadTest, LastReleaseInsideACallbackOnTheWorkerThread) {
  // Regression: a last Release on the worker thread freed the object while
  // its thread went on looping on the freed flags; a new object allocated at
  // the same address then had its flags consumed by the orphan.
  VComObject<CUpdPolicy>* policy = policy_;
  policy_ = nullptr;
  std::atomic<int> checksAfterRelease{0};
  bool released = false;
  parts_.onMessage = [&](IUpdThreadOwner& owner) {
    if (released) {
      ++checksAfterRelease;
      return;
    }
    released = true;
    EXPECT_EQ(0u, policy->Release());
    // The object is still whole here, and told to stop.
    EXPECT_TRUE(owner.StopRequested());
  };
  testsupport::FreeWatch freed(policy);
  policy->CheckMessageNow();
  ASSERT_HR(S_OK, policy->Start());

  // The thread finishes its pass, saves its times and frees the object.
  ASSERT_TRUE(freed.WaitFreed(10000));
  EXPECT_EQ(1, parts_.saves.load());

  policy_ = new VComObject<CUpdPolicy>();
  policy_->AddRef();
  policy_->CheckMessageNow();
  ::Sleep(50);
  EXPECT_TRUE(policy_->IsDue(UpdCheck::Message));
  EXPECT_EQ(0, checksAfterRelease.load());
}

TEST_F(WorkerThreadTest, PartsThatThrowDoNotEndTheThreadOrTheHost) {
  parts_.onLoad = [](RunTimes&) { throw std::bad_alloc(); };
  parts_.onMessage = [](IUpdThreadOwner&) { throw std::bad_alloc(); };
  std::atomic<int> quicks{0};
  parts_.onQuick = [&](IUpdThreadOwner&) { ++quicks; };
  policy_->CheckMessageNow();
  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  while (quicks == 0) ::Sleep(1);
  policy_->Stop();
  EXPECT_EQ(WAIT_OBJECT_0, policy_->Wait(10000));
  EXPECT_EQ(1, parts_.saves.load());
}

}  // namespace
