// A started policy object with the component's own parts: the checks reach
// the tests' HTTP server, the virus library runner drives the updater
// library double, and the check times go to the real run state file.
//
// The worker thread runs with the system's time and short sleeps, so it sees
// Stop at once; every check here is forced or made due by the state file,
// never waited for.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/com_object.h"
#include "core/component_thread_parts.h"
#include "core/message_check.h"
#include "core/product_version.h"
#include "core/run_preparation.h"
#include "core/run_state_file.h"
#include "core/upd_policy.h"
#include "foundation/base/clock.h"
#include "foundation/files/path_string.h"
#include "product/install_stc.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/doubles/vsignup/vsignup_control.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/machine_policy_fixture.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::SystemNow;
using testhttp::HttpTestServer;
using testhttp::Response;
using testsupport::PlainMessageSink;

constexpr DWORD kBounded = 20000;  // no wait of these tests is without an end
constexpr uint64_t kSecond = 10000000;
const std::string kQuery = "?pid=h_lvse&ver=5.6.7.8&oem=h_lvse";

RunTimes LoadedTimes() {
  RunTimes times = {};
  LoadRunTimes(RunStateFilePath(), times);
  return times;
}

class StartedPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::AcceptLoopbackHost(server_.Url(""));
    ForgetInstallStcForTest();
    UseProductVersionFolderForTest(path::Join(folders::HostFolder(), L"version_fixtures"));
    ::DeleteFileW(RunStateFilePath().c_str());
    ::DeleteFileW(MessageManifestPath().c_str());
    policy_ = new VComObject<CUpdPolicy>();
    policy_->AddRef();
    policy_->SetCallbacks(&updates_, &messages_);
    policy_->BindDecompressor();
  }
  void TearDown() override {
    policy_->Stop();
    // WAIT_FAILED for an object that was never started.
    EXPECT_NE(static_cast<DWORD>(WAIT_TIMEOUT), policy_->Wait(kBounded));
    policy_->ReleaseDecompressor();
    policy_->Release();
    ::DeleteFileW(RunStateFilePath().c_str());
    ::DeleteFileW(MessageManifestPath().c_str());
    UseProductVersionFolderForTest(L"");
    ForgetInstallStcForTest();
    testsupport::RestoreBuiltInSettings();
  }

  void StopAndWait() {
    policy_->Stop();
    ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(kBounded));
  }

  testsupport::ShortSleepClock clock_;
  testsupport::ScopedClock scopedClock_{&clock_};
  HttpTestServer server_;
  testsupport::TempFolder noPartnerFolder_;
  testsupport::ScopedPartnerFolder noPartner_{noPartnerFolder_.path()};
  testsupport::RegistryKeyFixture coop_{HKEY_LOCAL_MACHINE, L"Software\\Orbil\\Coop"};
  testsupport::RecordingUpdateSink updates_;
  testsupport::RecordingMessageSink messages_;
  VComObject<CUpdPolicy>* policy_ = nullptr;
};

TEST_F(StartedPolicyTest, ForcedMessageCheckReachesTheSinkAndStopSavesTheTimes) {
  const std::string content = "[main]\r\nmodule=news\r\n";
  server_.Expect("/orbil/msg.pack" + kQuery, Response::Ok(testsupport::Packed(content)));
  const uint64_t before = SystemNow();
  policy_->CheckMessageNow();
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(messages_.WaitManifest(kBounded));

  const auto manifests = messages_.Manifests();
  ASSERT_EQ(1u, manifests.size());
  EXPECT_EQ(MessageManifestPath(), manifests[0].path);
  EXPECT_HR(S_OK, manifests[0].result);
  EXPECT_EQ(content, manifests[0].content);

  StopAndWait();
  ASSERT_TRUE(testsupport::FileExists(RunStateFilePath()));
  const RunTimes saved = LoadedTimes();
  // The message check was stamped after it ran; the others keep the time
  // the thread started with, as no file was there.
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastMessage), before);
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastQuick), before);
  EXPECT_LE(clock_seam::ToUint64(saved.m_LastQuick), clock_seam::ToUint64(saved.m_LastMessage));
  EXPECT_EQ(clock_seam::ToUint64(saved.m_LastQuick), clock_seam::ToUint64(saved.m_LastSlow));
  EXPECT_TRUE(updates_.Statuses().empty());
}

TEST_F(StartedPolicyTest, OverdueMessageTimeInTheStateFileRunsTheMessageCheckAtOnce) {
  const uint64_t now = SystemNow();
  // Message 601 s ago; quick and slow a minute ago, so not due.
  const RunTimes stored = {clock_seam::ToFileTime(now - 601 * kSecond), clock_seam::ToFileTime(now - 60 * kSecond),
                           clock_seam::ToFileTime(now - 60 * kSecond)};
  ASSERT_TRUE(SaveRunTimes(RunStateFilePath(), stored));
  server_.Expect("/orbil/msg.pack" + kQuery, Response::Ok(testsupport::Packed("[main]\r\n")));
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(messages_.WaitManifest(kBounded));
  StopAndWait();

  const RunTimes saved = LoadedTimes();
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastMessage), now);
  EXPECT_EQ(clock_seam::ToUint64(stored.m_LastQuick), clock_seam::ToUint64(saved.m_LastQuick));
  EXPECT_EQ(clock_seam::ToUint64(stored.m_LastSlow), clock_seam::ToUint64(saved.m_LastSlow));
  EXPECT_EQ(1u, server_.RequestCount());
}

// A forced quick check whose first file comes from a server that sends a
// byte every 19 s: Stop ends the download at once, and with it the run, so
// Wait returns long before the file could have come. The run ends as a
// cancelled one: no error report, no closing status, nothing of the file
// installed or left in the download folder.
TEST_F(StartedPolicyTest, StopDuringADownloadEndsTheThreadAtOnce) {
  testsupport::TempFolder installed;
  const std::wstring manifest = L"[main]\r\nmodule=p14stop\r\n[p14stop]\r\nlibfile=p14.lib\r\n[p14.lib]\r\npath=" +
                                installed.path() + L"\r\nurl=" + server_.Url("/files/p14.lib.pack") +
                                L"\r\nver=2.0.0.0\r\ncrc=0123abcd\r\nfilesize=100\r\n";
  server_.Expect("/orbil/quick.pack" + kQuery,
                 Response::Ok(testsupport::Packed(std::string(manifest.begin(), manifest.end()))));
  server_.Expect("/files/p14.lib.pack", Response::Drip(std::string(100, 'x'), 2, 19000));
  std::wstring downloads;
  ASSERT_HR(S_OK, RunDownloadFolder(nullptr, &downloads));
  const std::wstring group = path::Join(downloads, L"p14stop");
  const std::wstring pack = path::Join(group, L"p14.lib.pack");
  ::DeleteFileW(pack.c_str());

  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  // The body begins to come once the server has the request.
  const auto asked = [&] {
    for (const testhttp::Request& request : server_.Requests()) {
      if (request.path == "/files/p14.lib.pack") return true;
    }
    return false;
  };
  for (int i = 0; i < 200 && !asked(); ++i) ::Sleep(50);
  ASSERT_TRUE(asked());
  ::Sleep(200);  // well inside the blocked read

  const ULONGLONG stopped = ::GetTickCount64();
  policy_->Stop();
  ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(kBounded));
  EXPECT_LT(::GetTickCount64() - stopped, 2000u);

  EXPECT_TRUE(updates_.Errors().empty());
  const std::vector<DWORD> statuses = updates_.Statuses();
  EXPECT_EQ((std::vector<DWORD>{enumUpdStatusDownloadIni, enumUpdStatusParseIni, enumUpdStatusDownloadFiles}),
            statuses);
  EXPECT_FALSE(testsupport::FileExists(pack));
  EXPECT_FALSE(testsupport::FileExists(path::Join(group, L"p14.lib")));
  EXPECT_FALSE(testsupport::FileExists(installed.Child(L"p14.lib")));
  EXPECT_EQ(2u, server_.RequestCount());
  ::RemoveDirectoryW(group.c_str());
}

TEST_F(StartedPolicyTest, StopBeforeStartWritesTheLoadedTimesBack) {
  const RunTimes stored = {{1, 2}, {3, 4}, {5, 6}};
  ASSERT_TRUE(SaveRunTimes(RunStateFilePath(), stored));
  policy_->Stop();
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(kBounded));
  const RunTimes saved = LoadedTimes();
  EXPECT_EQ(3u, saved.m_LastQuick.dwLowDateTime);
  EXPECT_EQ(6u, saved.m_LastSlow.dwHighDateTime);
  EXPECT_EQ(0u, server_.RequestCount());
}

// Ends the worker thread at its first sleep.
class StopAtFirstSleepClock final : public testsupport::ShortSleepClock {
 public:
  explicit StopAtFirstSleepClock(CUpdPolicy& policy) : policy_(policy) {}
  void Sleep(DWORD) override { policy_.Stop(); }

 private:
  CUpdPolicy& policy_;
};

TEST_F(StartedPolicyTest, NothingThrownByTheRealPartsEndsTheThread) {
  // Every allocation of the thread fails: loading the times, the three
  // checks, the runner and the save all run out of memory on their way.
  PlainMessageSink plain;
  policy_->SetCallbacks(nullptr, &plain);
  policy_->CheckMessageNow();
  policy_->CheckManifestNow(0);
  policy_->CheckManifestNow(1);
  StopAtFirstSleepClock clock(*policy_);
  testsupport::ScopedClock scoped(&clock);
  HRESULT hr = E_FAIL;
  {
    testsupport::AllocationsFail fail;
    hr = UpdThread(policy_->ThreadOwner(), ComponentUpdThreadParts());
  }
  EXPECT_HR(S_OK, hr);
  EXPECT_EQ(1, plain.calls);
  EXPECT_TRUE(plain.nullPath);
  EXPECT_HR(E_OUTOFMEMORY, plain.result);
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Quick));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Slow));
  EXPECT_EQ(0u, server_.RequestCount());
  policy_->SetCallbacks(&updates_, &messages_);
}

// The schedule with the machine's real policies key: the component's own
// parts read it as the checks come due. Every check is overdue by the state
// file (quick and slow by more than their built-in intervals); the first
// sleep ends the thread, after one whole pass.
struct ScheduledPolicyCase {
  const char* name;
  DWORD scheduledUpdates;  // ~0u: not set
  DWORD quickCheckMinutes;  // 0: not set
  std::vector<std::string> fetched;  // the pack paths asked for, in order
};

class StartedPolicyScheduleTest : public StartedPolicyTest,
                                  public ::testing::WithParamInterface<ScheduledPolicyCase> {
 protected:
  testsupport::MachinePolicyFixture policies_;
};

TEST_P(StartedPolicyScheduleTest, ThePoliciesShapeWhatAPassFetches) {
  const ScheduledPolicyCase& c = GetParam();
  if (c.scheduledUpdates != ~0u) policies_.Set(policy::kScheduledUpdates, c.scheduledUpdates);
  if (c.quickCheckMinutes != 0) policies_.Set(policy::kQuickCheckMinutes, c.quickCheckMinutes);
  const uint64_t now = SystemNow();
  const RunTimes stored = {clock_seam::ToFileTime(now - 601 * kSecond), clock_seam::ToFileTime(now - 3700 * kSecond),
                           clock_seam::ToFileTime(now - 86500 * kSecond)};
  ASSERT_TRUE(SaveRunTimes(RunStateFilePath(), stored));
  // Nothing to give: each check fails and the pass goes on.
  server_.SetFallback(Response::Status(404));
  StopAtFirstSleepClock clock(*policy_);
  testsupport::ScopedClock scoped(&clock);
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(kBounded));

  std::vector<std::string> fetched;
  for (const testhttp::Request& request : server_.Requests()) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (fetched.empty() || fetched.back() != path) fetched.push_back(path);
  }
  EXPECT_EQ(c.fetched, fetched);
  // A check held back is stamped as one that ran: the time comes round
  // again after its interval.
  const RunTimes saved = LoadedTimes();
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastMessage), now);
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastSlow), now);
  EXPECT_EQ(c.quickCheckMinutes <= 60, clock_seam::ToUint64(saved.m_LastQuick) >= now);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, StartedPolicyScheduleTest,
    ::testing::Values(
        ScheduledPolicyCase{"AsBuilt", ~0u, 0, {"/orbil/msg.pack", "/orbil/quick.pack", "/orbil/slow.pack"}},
        ScheduledPolicyCase{"ScheduledOn", 1, 0, {"/orbil/msg.pack", "/orbil/quick.pack", "/orbil/slow.pack"}},
        ScheduledPolicyCase{"ScheduledOff", 0, 0, {"/orbil/msg.pack"}},
        ScheduledPolicyCase{"QuickEveryTwoHours", ~0u, 120, {"/orbil/msg.pack", "/orbil/slow.pack"}}),
    [](const ::testing::TestParamInfo<ScheduledPolicyCase>& info) { return std::string(info.param.name); });

// The virus library runner, with the engine installed and the updater
// library double in place.
class StartedPolicyVirusTest : public StartedPolicyTest {
 protected:
  void SetUp() override {
    StartedPolicyTest::SetUp();
    engine_.SetDword(L"Install", 1);
    // A quick check asks the server for its pack once the run pipeline
    // fetches it; without one to give, the run fails and the schedule goes
    // on to the runner.
    server_.SetFallback(Response::Status(404));
  }

  testsupport::VsignupDouble double_;
  testsupport::RegistryKeyFixture engine_{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orbil\\VEng"};
};

TEST_F(StartedPolicyVirusTest, QuickCheckSignalsTheRunnerAndTheOutcomeReachesTheSink) {
  double_.SucceedWith(2, 0, 17, 301);
  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(messages_.WaitVirusOutcome(kBounded));
  const auto outcomes = messages_.VirusOutcomes();
  ASSERT_EQ(1u, outcomes.size());
  EXPECT_EQ((17u << 16) | 301u, outcomes[0].low);
  EXPECT_EQ(2u << 16, outcomes[0].high);
  EXPECT_EQ(1u, outcomes[0].flag);

  StopAndWait();
  EXPECT_EQ("create,initialise,update,cancel,cancel,uninitialise,release", double_.Calls());
  EXPECT_EQ(0, double_.ObjectsAlive());
}

TEST_F(StartedPolicyVirusTest, StopDuringABlockedVirusUpdateEndsTheThread) {
  double_.BlockUntilCancel(E_ABORT);
  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(double_.WaitInUpdate(kBounded));

  // The shutdown's cancel makes the update return, so the thread ends.
  policy_->Stop();
  ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(kBounded));
  const std::string calls = double_.Calls();
  EXPECT_EQ(0u, calls.find("create,initialise,update,cancel")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("timed out")) << calls;
  // The cancelled update failed, and the host heard so.
  ASSERT_EQ(1u, messages_.VirusOutcomes().size());
  EXPECT_EQ(0u, messages_.VirusOutcomes()[0].flag);
  EXPECT_TRUE(testsupport::FileExists(RunStateFilePath()));
}

TEST_F(StartedPolicyVirusTest, ForcedQuickCheckRunsAnUpdateToStatusNineAndSignalsTheRunner) {
  double_.SucceedWith(1, 2, 3, 4);
  // A manifest with one module and no files: the run goes through both
  // stages and ends with "no update" and "finished".
  server_.Expect("/orbil/quick.pack" + kQuery, Response::Ok(testsupport::Packed("[main]\r\nmodule=m\r\n[m]\r\n")));
  policy_->CheckManifestNow(0);
  ASSERT_HR(S_OK, policy_->Start());
  ASSERT_TRUE(updates_.WaitFinished(kBounded));
  ASSERT_TRUE(messages_.WaitVirusOutcome(kBounded));
  StopAndWait();

  const auto statuses = updates_.Statuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(1u, statuses.front());
  EXPECT_EQ(static_cast<DWORD>(enumUpdStatusFinished), statuses.back());
  EXPECT_TRUE(updates_.Errors().empty());
  ASSERT_EQ(1u, server_.RequestCount());
  EXPECT_EQ("/orbil/quick.pack" + kQuery, server_.Requests()[0].target);
  EXPECT_EQ(1u, double_.UpdateCount());
  EXPECT_EQ(1u, messages_.VirusOutcomes().size());
}

}  // namespace
