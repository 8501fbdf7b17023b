// The virus library runner against the updater library double and the real
// registry value that says whether the scanning engine is installed.

#include "core/upd_virus_lib.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_start.h"
#include "foundation/files/path_string.h"
#include "tests/doubles/vsignup/vsignup_control.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::RegistryKeyFixture;
using testsupport::VsignupDouble;

constexpr wchar_t kEngineKey[] = L"SOFTWARE\\Orbil\\VEng";
constexpr DWORD kVirusLibWait = 10000;  // no wait of these tests is without an end

// The policy object's engine callback side as the runner sees it: records
// the outcomes it is given and the thread they come from.
class RecordingEngineCallback final : public IZREngVsgUpdateCallbackExt {
 public:
  // threadId is taken inside the callback, so a test can tell a report made on the runner's thread
  // from one made on its own.
  struct Outcome {
    DWORD low, high, flag, threadId;
  };

  // The event is auto-reset and starts unsignalled: a successful wait consumes it, so a test can
  // wait for a first report and later for a second. Two reports with no wait between them would
  // leave a single signal.
  RecordingEngineCallback() : reported_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  HRESULT __stdcall OnVsgUpdateBegin() override { return S_OK; }
  HRESULT __stdcall OnVsgUpdateProgress(DWORD) override { return S_OK; }
  HRESULT __stdcall OnVsgUpdateFile(const wchar_t*) override { return S_OK; }
  HRESULT __stdcall OnVsgUpdateEnd(HRESULT) override { return S_OK; }
  // Called on the runner's thread while the test waits on its own. The outcome is stored before
  // the event is set, so a woken test finds it in the list.
  HRESULT __stdcall OnVsgLibUpdated(DWORD low, DWORD high, DWORD flag) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      outcomes_.push_back({low, high, flag, ::GetCurrentThreadId()});
    }
    ::SetEvent(reported_.get());
    return S_OK;
  }

  bool WaitReported() { return ::WaitForSingleObject(reported_.get(), kVirusLibWait) == WAIT_OBJECT_0; }
  // Returns a copy made under the lock, because the runner's thread may append while the test is
  // still reading.
  std::vector<Outcome> Outcomes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return outcomes_;
  }

 private:
  handles::UniqueHandle reported_;
  std::mutex mutex_;
  std::vector<Outcome> outcomes_;
};

// Without a partner library the engine key is SOFTWARE\Orbil\VEng itself.
class VirusLibTest : public ::testing::Test {
 protected:
  // ReleaseResources comes before the runner is destroyed, so a started thread has ended by then.
  // Tests that already called it reach it a second time here, and some runners get here without a
  // started thread, so it has to bear both. Objects are counted last, once the runner has had its
  // chance to release them.
  void TearDown() override {
    if (runner_) runner_->ReleaseResources();
    runner_.reset();
    EXPECT_EQ(0, double_.ObjectsAlive()) << "an updater object was never released";
  }

  // The key object is kept in the fixture, so it outlives this call and stays in place while the
  // runner reads it.
  void InstallEngine(DWORD install) { engineKey_ = Key(); engineKey_->SetDword(L"Install", install); }
  std::unique_ptr<RegistryKeyFixture> Key() {
    return std::make_unique<RegistryKeyFixture>(HKEY_LOCAL_MACHINE, kEngineKey);
  }

  // The runner gets the bare address of callback_. That member is declared before runner_ and so
  // is destroyed after it.
  HRESULT Initialise() {
    runner_ = std::make_unique<CUpdVirusLib>();
    return runner_->Initialise(&callback_);
  }
  // An initialised runner with its thread started, as the worker thread
  // leaves it after the first quick check.
  void StartWithUpdater() {
    InstallEngine(1);
    ASSERT_HR(S_OK, Initialise());
    ASSERT_TRUE(runner_->HasUpdater());
    ASSERT_HR(S_OK, StartRunnableThread(runner_->Runnable(), runner_->Thread()));
  }

  // Declared before noPartner_, which takes this folder's path in its own initialiser. Changing
  // the order would read the path of an object not yet constructed.
  testsupport::TempFolder noPartnerFolder_;
  testsupport::ScopedPartnerFolder noPartner_{noPartnerFolder_.path()};
  VsignupDouble double_;
  std::unique_ptr<RegistryKeyFixture> engineKey_;
  RecordingEngineCallback callback_;
  std::unique_ptr<CUpdVirusLib> runner_;
};

// --- Initialisation -------------------------------------------------------------

enum class Install { kNoKey, kNoValue, kDword0, kDword1, kDword7, kString1 };

struct InitialiseCase {
  const char* name;
  Install install;
  HRESULT expected;
  bool updater;
  const char* calls;  // what the updater library was asked
};

class VirusLibInitialiseTest : public VirusLibTest, public ::testing::WithParamInterface<InitialiseCase> {};

// A missing key, a missing value and a value of the wrong type each give S_OK without an updater,
// while a stored DWORD 0 is a failure. A non-zero DWORD, 1 or 7 alike, creates and initialises the
// updater.
TEST_P(VirusLibInitialiseTest, RegistryDecidesWhetherTheUpdaterIsLoaded) {
  const InitialiseCase& c = GetParam();
  // An empty call list proves something only when the double is there to record calls.
  ASSERT_TRUE(double_.IsLoaded());
  // A key left over from elsewhere would turn the missing-key case into another one, so each case
  // starts from none.
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEngineKey);
  // With kNoValue the key is made and left without an Install value, which separates a missing
  // value from a missing key.
  if (c.install != Install::kNoKey) engineKey_ = Key();
  if (c.install == Install::kDword0) engineKey_->SetDword(L"Install", 0);
  if (c.install == Install::kDword1) engineKey_->SetDword(L"Install", 1);
  if (c.install == Install::kDword7) engineKey_->SetDword(L"Install", 7);
  if (c.install == Install::kString1) engineKey_->SetString(L"Install", L"1");

  EXPECT_HR(c.expected, Initialise());
  EXPECT_EQ(c.updater, runner_->HasUpdater());
  EXPECT_EQ(c.calls, double_.Calls());
  if (c.updater) {
    std::array<DWORD, 3> record = {};
    ASSERT_TRUE(double_.InitialiseRecord(&record));
    EXPECT_EQ((std::array<DWORD, 3>{12, 0, 2}), record);
  }
  if (FAILED(c.expected)) runner_.reset();  // the worker thread drops such a runner at once
}

// The case name becomes the last part of the test's name, as in
// RegistryDecidesWhetherTheUpdaterIsLoaded/InstallOne. It must therefore be unique in this list
// and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Registry, VirusLibInitialiseTest,
    ::testing::Values(InitialiseCase{"NoEngineKey", Install::kNoKey, S_OK, false, ""},
                      InitialiseCase{"NoInstallValue", Install::kNoValue, S_OK, false, ""},
                      InitialiseCase{"InstallStoredAsString", Install::kString1, S_OK, false, ""},
                      InitialiseCase{"InstallZero", Install::kDword0, E_NOINTERFACE, false, ""},
                      InitialiseCase{"InstallOne", Install::kDword1, S_OK, true, "create,initialise"},
                      InitialiseCase{"InstallAnyNonZero", Install::kDword7, S_OK, true, "create,initialise"}),
    [](const ::testing::TestParamInfo<InitialiseCase>& info) { return std::string(info.param.name); });

// The library's own error code has to come back unchanged from Initialise. A factory failure
// leaves no object to release, whereas a failed initialise does.
TEST_F(VirusLibTest, FailuresOfTheLibraryAreTheResult) {
  InstallEngine(1);
  struct Case {
    const char* name;
    HRESULT factoryResult, initialiseResult, expected;
    const char* calls;
  };
  // 0x80040154 is an unsigned literal too large for HRESULT, so without the casts the braces would
  // reject it as a narrowing conversion.
  const Case cases[] = {
      {"FactoryFails", E_ACCESSDENIED, S_OK, E_ACCESSDENIED, "create"},
      // The updater that failed to initialise is released at once.
      {"InitialiseFails", S_OK, static_cast<HRESULT>(0x80040154), static_cast<HRESULT>(0x80040154),
       "create,initialise,release"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the record of the case before, so that c.calls is compared with the calls of this
    // case alone.
    double_.Reset();
    double_.SetFactoryResult(c.factoryResult);
    double_.SetInitialiseResult(c.initialiseResult);
    EXPECT_HR(c.expected, Initialise());
    EXPECT_FALSE(runner_->HasUpdater());
    EXPECT_EQ(c.calls, double_.Calls());
    EXPECT_EQ(0, double_.ObjectsAlive());
    runner_.reset();
  }
}

// Two different failures: with no file in the folder the loader's error 126 comes back as
// 0x8007007E, and a library that loads but lacks the factory gives E_NOINTERFACE.
TEST_F(VirusLibTest, MissingLibraryOrFactoryIsAFailure) {
  InstallEngine(1);
  testsupport::TempFolder folder;
  virus_lib::UseUpdaterFolderForTest(folder.path());
  EXPECT_EQ(folder.Child(L"vsignup.dll"), virus_lib::UpdaterLibraryPath());
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), Initialise());
  runner_.reset();

  // A library of that name without the factory.
  ASSERT_TRUE(::CopyFileW(path::Join(folders::HostFolder(), L"version_fixtures\\no_version.dll").c_str(),
                          folder.Child(L"vsignup.dll").c_str(), FALSE));
  EXPECT_HR(E_NOINTERFACE, Initialise());
  runner_.reset();
  // The folder setting belongs to the process, not to a runner, so later tests would look in the
  // temporary folder if it were not put back.
  virus_lib::UseUpdaterFolderForTest(testsupport::VsignupDoubleFolder());
}

TEST_F(VirusLibTest, UpdaterLibraryLiesInTheModFolder) {
  virus_lib::UseUpdaterFolderForTest(L"");
  EXPECT_EQ(path::Join(folders::ModFolder(), L"vsignup.dll"), virus_lib::UpdaterLibraryPath());
  virus_lib::UseUpdaterFolderForTest(testsupport::VsignupDoubleFolder());
}

TEST_F(VirusLibTest, EngineKeyFollowsThePartnersProductSegment) {
  // The partner's segment replaces "\Orbil\": only its key counts.
  testsupport::PartnerDouble partner;
  ASSERT_TRUE(partner.IsLoaded());
  // With this segment SOFTWARE\Orbil\VEng turns into SOFTWARE\OrbilVirusPartnerTest\VEng.
  partner.SetAnswer(12, L"\\OrbilVirusPartnerTest\\");
  RegistryKeyFixture partnerKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilVirusPartnerTest\\VEng");
  partnerKey.SetDword(L"Install", 0);
  // The two keys disagree on purpose. Reading this one would give S_OK and an updater, so
  // E_NOINTERFACE shows that the partner's 0 was read.
  InstallEngine(1);
  EXPECT_HR(E_NOINTERFACE, Initialise());
  runner_.reset();
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilVirusPartnerTest");
}

// --- Updates on the runner's thread ----------------------------------------------

TEST_F(VirusLibTest, SignalRunsOneUpdateAndReportsTheVersion) {
  double_.SucceedWith(3, 1, 4, 15);
  StartWithUpdater();
  runner_->Signal();
  ASSERT_TRUE(callback_.WaitReported());

  const auto outcomes = callback_.Outcomes();
  // An assertion rather than an expectation, since outcomes[0] must not be touched in an empty
  // vector.
  ASSERT_EQ(1u, outcomes.size());
  // 3.1.4.15 as a version value's halves: low c.d, high a.b.
  EXPECT_EQ((4u << 16) | 15u, outcomes[0].low);
  // In numbers the low half is 4 * 65536 + 15 = 262159 and the high half 3 * 65536 + 1 = 196609.
  EXPECT_EQ((3u << 16) | 1u, outcomes[0].high);
  EXPECT_EQ(1u, outcomes[0].flag);
  EXPECT_NE(::GetCurrentThreadId(), outcomes[0].threadId);
  EXPECT_EQ(runner_->Thread().threadId, outcomes[0].threadId);

  // The request is read as raw bytes to pin its layout: the size at 0, one byte at 4, the callback
  // pointer at 8 and a DWORD at 12. Bytes 5 to 7 are not checked. Copying four bytes into the
  // pointer fits a 32-bit process.
  std::array<BYTE, 16> request = {};
  ASSERT_EQ(1u, double_.LastRequest(&request));
  DWORD size = 0, reserved = 0;
  IZREngVsgUpdateCallbackExt* callback = nullptr;
  std::memcpy(&size, &request[0], 4);
  std::memcpy(&callback, &request[8], 4);
  std::memcpy(&reserved, &request[12], 4);
  EXPECT_EQ(16u, size);
  EXPECT_EQ(1, request[4]);
  EXPECT_EQ(static_cast<IZREngVsgUpdateCallbackExt*>(&callback_), callback);
  EXPECT_EQ(0u, reserved);
  // The updater reached the callback through that pointer: every progress
  // operation answered 0.
  EXPECT_HR(S_OK, double_.CallbackAnswers());

  runner_->ReleaseResources();
  EXPECT_EQ("create,initialise,update,cancel,uninitialise,release", double_.Calls());
  // A wait of zero length: the thread must already have ended when ReleaseResources returns, not
  // some time after.
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(runner_->Thread().handle.get(), 0));
}

TEST_F(VirusLibTest, FailedUpdateReportsZerosAndTheNextSignalRunsAgain) {
  double_.FailWith(E_FAIL);
  StartWithUpdater();
  runner_->Signal();
  ASSERT_TRUE(callback_.WaitReported());
  // The event was reset after the update: the runner waits for the next
  // signal instead of updating again and again.
  ::Sleep(300);
  EXPECT_EQ(1u, double_.UpdateCount());

  double_.SucceedWith(1, 2, 3, 4);
  runner_->Signal();
  // The first wait consumed the event, so this one can succeed only through the second report.
  ASSERT_TRUE(callback_.WaitReported());
  const auto outcomes = callback_.Outcomes();
  ASSERT_EQ(2u, outcomes.size());
  // A failed update is still reported, with zero halves and flag 0, and its entry stays ahead of
  // the later success.
  EXPECT_EQ(0u, outcomes[0].low);
  EXPECT_EQ(0u, outcomes[0].high);
  EXPECT_EQ(0u, outcomes[0].flag);
  EXPECT_EQ(1u, outcomes[1].flag);
}

// The thread starts and ends normally even when there is no updater. ReleaseResources has waited
// for its end, so the empty lists checked afterwards are final.
TEST_F(VirusLibTest, WithoutUpdaterSignalsCauseNoCall) {
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEngineKey);
  ASSERT_HR(S_OK, Initialise());
  ASSERT_HR(S_OK, StartRunnableThread(runner_->Runnable(), runner_->Thread()));
  runner_->Signal();
  runner_->Signal();
  runner_->ReleaseResources();
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(runner_->Thread().handle.get(), 0));
  EXPECT_TRUE(callback_.Outcomes().empty());
  EXPECT_EQ("", double_.Calls());
}

TEST_F(VirusLibTest, CancelMakesABlockedUpdateReturnAndTheThreadEnd) {
  double_.BlockUntilCancel(E_ABORT);
  StartWithUpdater();
  runner_->Signal();
  // Makes sure the update is in progress before the release. Otherwise the thread could end before
  // it had called the updater, and nothing would have been cancelled.
  ASSERT_TRUE(double_.WaitInUpdate(kVirusLibWait));

  // The cancel has to go out before the wait for the thread, because the blocked update returns
  // only after it.
  runner_->ReleaseResources();
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(runner_->Thread().handle.get(), 0));
  EXPECT_EQ("create,initialise,update,cancel,uninitialise,release", double_.Calls());
  // A cancelled update counts as a failed one: it is reported once, with flag 0.
  ASSERT_EQ(1u, callback_.Outcomes().size());
  EXPECT_EQ(0u, callback_.Outcomes()[0].flag);
}

TEST_F(VirusLibTest, StopBeforeTheThreadRunsEndsItAtOnce) {
  StartWithUpdater();
  runner_->SetStop();
  // SetStop is followed by a real wait, as the thread may still be starting. No signal was given,
  // so the stop alone has to end it.
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(runner_->Thread().handle.get(), kVirusLibWait));
  EXPECT_EQ(0u, double_.UpdateCount());
}

}  // namespace
