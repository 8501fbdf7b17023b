// The component as a host sees it: orbilupd.dll loaded from the host's
// folder, CreateObject looked up by name, everything else through the public
// header.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/run_state_file.h"
#include "foundation/base/clock.h"
#include "foundation/base/handles.h"
#include "orbilupd.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/null_update_sink.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/temp_folder.h"

namespace {

// A Win32 error in HRESULT form: facility 7, code 0x4DF.
constexpr HRESULT kAlreadyInitialised = static_cast<HRESULT>(0x800704DF);
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kUnknownIdentifier = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
// A marker that is compared but never dereferenced. Unlike a null start value, it tells an output
// left alone from one set to null.
void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));

// With a null module the path is that of the running program. The result has no trailing
// backslash, so callers add one.
std::wstring HostFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

// Loads the DLL once for a suite and shares it between its tests; the policy object belongs to one
// test. State that the DLL keeps in its globals therefore carries over from test to test.
class DllHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that TearDownTestSuite decides when the DLL is unloaded, rather than the
    // end of the program.
    module_ = new handles::UniqueModule(::LoadLibraryW((HostFolder() + L"\\orbilupd.dll").c_str()));
    if (module_->valid()) {
      create_ = reinterpret_cast<OrbilCreateObjectFn>(
          reinterpret_cast<void*>(::GetProcAddress(module_->get(), "CreateObject")));
    }
  }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
    create_ = nullptr;
  }
  void SetUp() override {
    // A started object keeps its check times in the product's data folder;
    // each test starts without them, so no check comes due against the
    // built-in update server.
    ::DeleteFileW(RunStateFilePath().c_str());
    // A fatal failure in SetUp skips the test body, so no test calls through a null create_.
    ASSERT_TRUE(module_->valid()) << "orbilupd.dll not found beside the test";
    ASSERT_NE(nullptr, create_) << "CreateObject is not exported by name";
  }

  // A fresh policy object, released when the test ends.
  IFreshet2* NewPolicy() {
    // Call it once per test: TearDown releases the object remembered last, and the test must not
    // release it itself.
    void* object = nullptr;
    EXPECT_HR(S_OK, create_(IID_IFreshet2, &object));
    policy_ = static_cast<IFreshet2*>(object);
    return policy_;
  }
  void TearDown() override {
    if (policy_ != nullptr) {
      // The thread has to end before the last reference goes and before the state file is deleted,
      // as a stopping worker writes that file. For an object that was never started, Wait returns
      // WAIT_FAILED at once, so this order suits both.
      policy_->Stop();
      policy_->Wait(INFINITE);
      policy_->Release();
    }
    ::DeleteFileW(RunStateFilePath().c_str());
  }

  static handles::UniqueModule* module_;
  static OrbilCreateObjectFn create_;
  IFreshet2* policy_ = nullptr;
};

handles::UniqueModule* DllHostTest::module_ = nullptr;
OrbilCreateObjectFn DllHostTest::create_ = nullptr;

// --- CreateObject ---------------------------------------------------------------

TEST_F(DllHostTest, NullOutPointerIsRefusedForEveryIdentifier) {
  // The unknown identifier is in the list to show that the pointer is tested first: it gives
  // E_POINTER here, not E_NOINTERFACE.
  for (const GUID* iid : {&IID_IFreshet2, &IID_IFreshet2Second, &IID_IUpdUtility, &kUnknownIdentifier}) {
    EXPECT_HR(E_POINTER, create_(*iid, nullptr));
  }
}

TEST_F(DllHostTest, UnknownIdentifierWritesNothing) {
  // IUnknown is refused here although QueryInterface answers it. The output also stays as it was,
  // whereas a refused QueryInterface sets it to null.
  for (const GUID* iid : {&kUnknownIdentifier, &kIidUnknown}) {
    void* object = kUntouched;
    EXPECT_HR(E_NOINTERFACE, create_(*iid, &object));
    EXPECT_EQ(kUntouched, object);
  }
}

TEST_F(DllHostTest, PolicyObjectStartsWithOneReference) {
  // Created without NewPolicy, because the test drops the last reference itself and TearDown would
  // release it a second time.
  void* object = nullptr;
  ASSERT_HR(S_OK, create_(IID_IFreshet2, &object));
  auto* policy = static_cast<IFreshet2*>(object);
  // AddRef returns the new count, so a first answer of 2 means that the object was created with 1.
  EXPECT_EQ(2u, policy->AddRef());
  EXPECT_EQ(3u, policy->AddRef());
  EXPECT_EQ(2u, policy->Release());
  EXPECT_EQ(1u, policy->Release());
  EXPECT_EQ(0u, policy->Release());
}

struct QueryCase {
  const char* name;
  // The identifier passed to CreateObject; asked is then put to the object's QueryInterface.
  const GUID* created;
  const GUID* asked;
  HRESULT expected;
};

// Takes the DLL and the SetUp from DllHostTest and adds the parameter; as a suite of its own it
// loads the DLL again.
class DllHostQueryTest : public DllHostTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(DllHostQueryTest, ObjectAnswersOnlyItsOwnIdentifierAndIUnknown) {
  const QueryCase& c = GetParam();
  void* object = nullptr;
  ASSERT_HR(S_OK, create_(*c.created, &object));
  auto* unknown = static_cast<IUnknown*>(object);

  // Starts as the marker, so the null expected after a refusal must have been written by the call.
  void* answer = kUntouched;
  EXPECT_HR(c.expected, unknown->QueryInterface(*c.asked, &answer));
  if (c.expected == S_OK) {
    // The primary interface, with a reference of its own.
    EXPECT_EQ(object, answer);
    // The count goes from 1 at creation to 2 with the answer, and back to 1 here.
    EXPECT_EQ(1u, unknown->Release());
  } else {
    EXPECT_EQ(nullptr, answer);
    // A refusal must leave the count at 1: AddRef then gives 2. A leaked reference would give 3.
    EXPECT_EQ(2u, unknown->AddRef());
    EXPECT_EQ(1u, unknown->Release());
  }
  EXPECT_EQ(0u, unknown->Release());
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, DllHostQueryTest,
    ::testing::Values(QueryCase{"PolicyOwnIdentifier", &IID_IFreshet2, &IID_IFreshet2, S_OK},
                      QueryCase{"PolicyIUnknown", &IID_IFreshet2, &kIidUnknown, S_OK},
                      QueryCase{"PolicySecondIdentifier", &IID_IFreshet2, &IID_IFreshet2Second, E_NOINTERFACE},
                      QueryCase{"PolicyUtilityIdentifier", &IID_IFreshet2, &IID_IUpdUtility, E_NOINTERFACE},
                      QueryCase{"PolicyUnknown", &IID_IFreshet2, &kUnknownIdentifier, E_NOINTERFACE},
                      // The second identifier creates the same kind of object,
                      // which does not answer that identifier.
                      QueryCase{"CreatedBySecondAskedSecond", &IID_IFreshet2Second, &IID_IFreshet2Second,
                                E_NOINTERFACE},
                      QueryCase{"CreatedBySecondAskedOwn", &IID_IFreshet2Second, &IID_IFreshet2, S_OK},
                      QueryCase{"UtilityOwnIdentifier", &IID_IUpdUtility, &IID_IUpdUtility, S_OK},
                      QueryCase{"UtilityIUnknown", &IID_IUpdUtility, &kIidUnknown, S_OK},
                      QueryCase{"UtilityPolicyIdentifier", &IID_IUpdUtility, &IID_IFreshet2, E_NOINTERFACE},
                      QueryCase{"UtilityUnknown", &IID_IUpdUtility, &kUnknownIdentifier, E_NOINTERFACE},
                      // The second interfaces extend the first ones: the
                      // same pointer answers both.
                      QueryCase{"PolicyExtension", &IID_IFreshet2, &IID_IFreshet3, S_OK},
                      QueryCase{"UtilityExtension", &IID_IUpdUtility, &IID_IUpdUtility2, S_OK},
                      QueryCase{"PolicyAskedForTheUtilityExtension", &IID_IFreshet2, &IID_IUpdUtility2,
                                E_NOINTERFACE},
                      QueryCase{"UtilityAskedForThePolicyExtension", &IID_IUpdUtility, &IID_IFreshet3,
                                E_NOINTERFACE}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST_F(DllHostTest, UtilityObjectStartsWithOneReference) {
  void* object = nullptr;
  ASSERT_HR(S_OK, create_(IID_IUpdUtility, &object));
  auto* utility = static_cast<IUpdUtility*>(object);
  EXPECT_EQ(2u, utility->AddRef());
  EXPECT_EQ(1u, utility->Release());
  // A null output gives E_INVALIDARG here but E_POINTER from CreateObject. The refusal must not
  // add a reference either, or the Release below would not reach 0.
  EXPECT_HR(E_INVALIDARG, utility->QueryInterface(IID_IUpdUtility, nullptr));
  EXPECT_EQ(0u, utility->Release());
}

TEST_F(DllHostTest, QueryInterfaceWithoutOutPointerIsInvalid) {
  IFreshet2* policy = NewPolicy();
  EXPECT_HR(E_INVALIDARG, policy->QueryInterface(IID_IFreshet2, nullptr));
  // The output pointer is tested before the identifier, so an unknown one does not turn this into
  // E_NOINTERFACE.
  EXPECT_HR(E_INVALIDARG, policy->QueryInterface(kUnknownIdentifier, nullptr));
}

// --- The policy object's operations ------------------------------------------------

TEST_F(DllHostTest, WaitBeforeStartFailsAtOnce) {
  IFreshet2* policy = NewPolicy();
  EXPECT_EQ(WAIT_FAILED, policy->Wait(0));
  // Even an endless wait has to come back, since there is no thread that could end it; otherwise
  // TearDown would hang after each test that starts nothing.
  EXPECT_EQ(WAIT_FAILED, policy->Wait(INFINITE));
}

TEST_F(DllHostTest, StartStopWaitEndsTheWorkerThread) {
  IFreshet2* policy = NewPolicy();
  ASSERT_HR(S_OK, policy->Start());
  // Whether this comes while the thread runs or after it has ended makes no difference: the answer
  // is the same as after the Wait below.
  EXPECT_HR(kAlreadyInitialised, policy->Start());
  policy->Stop();
  EXPECT_EQ(WAIT_OBJECT_0, policy->Wait(INFINITE));
  // The ended thread's handle is kept: the object starts once in its life.
  EXPECT_HR(kAlreadyInitialised, policy->Start());
  // A zero timeout is enough because the thread has already ended and its handle stays signalled.
  EXPECT_EQ(WAIT_OBJECT_0, policy->Wait(0));
}

TEST_F(DllHostTest, StopBeforeStartEndsTheThreadWithoutAPass) {
  IFreshet2* policy = NewPolicy();
  // The request to stop is remembered: Start still succeeds, but its thread finds the request and
  // ends.
  policy->Stop();
  ASSERT_HR(S_OK, policy->Start());
  EXPECT_EQ(WAIT_OBJECT_0, policy->Wait(INFINITE));
}

TEST_F(DllHostTest, ForcingChecksAnswersZeroForEveryKind) {
  IFreshet2* policy = NewPolicy();
  EXPECT_HR(S_OK, policy->CheckMessageNow());
  // Kinds are not checked for range: even the largest DWORD is answered with S_OK. The object is
  // not started, so the test is about the return values alone.
  for (DWORD kind : {0u, 1u, 2u, 0xFFFFFFFFu}) EXPECT_HR(S_OK, policy->CheckManifestNow(kind));
}

using testsupport::NullUpdateSink;

class NullMessageSink final : public IOrbilMessageSink {
 public:
  void __stdcall OnMessageManifest(const wchar_t*, HRESULT) override {}
  void __stdcall OnVirusLibUpdated(DWORD, DWORD, DWORD) override {}
  void __stdcall OnActionNotify(const wchar_t*) override {}
};

TEST_F(DllHostTest, HostSequenceFromCallbacksToRelease) {
  // The sinks live on the stack and are gone when TearDown runs, so the last line of the test
  // takes them out of the object.
  NullUpdateSink updateSink;
  NullMessageSink messageSink;
  IFreshet2* policy = NewPolicy();
  policy->SetCallbacks(&updateSink, &messageSink);
  EXPECT_HR(S_OK, policy->BindDecompressor());
  const ProxySettings proxy = {1, 0, 1, L"user", L"secret", L"127.0.0.1", L"8080"};
  policy->SetHostProxy(&proxy);
  // Null is accepted as well, after settings have been given.
  policy->SetHostProxy(nullptr);
  // Stopping before Start keeps this run off the network: the thread ends without a check.
  policy->Stop();
  ASSERT_HR(S_OK, policy->Start());
  EXPECT_EQ(WAIT_OBJECT_0, policy->Wait(INFINITE));
  // Comes after Wait, when the worker can no longer be using the decompressor.
  EXPECT_HR(S_OK, policy->ReleaseDecompressor());
  policy->SetCallbacks(nullptr, nullptr);
}

TEST_F(DllHostTest, HostRunsRefuseMissingArguments) {
  IFreshet2* policy = NewPolicy();
  EXPECT_HR(E_FAIL, policy->UpdateFromManifest(nullptr, L"quick.ini", 0));
  EXPECT_HR(E_FAIL, policy->UpdateFromManifest(L"http://127.0.0.1:1/orbil/quick.pack", L"quick.ini", 1));
  EXPECT_HR(E_FAIL, policy->ParseMsgIniModuleUpdate(nullptr));
  // A file that is not there gives the same code as a null path, so a host cannot tell the two
  // apart by the result.
  EXPECT_HR(E_FAIL, policy->ParseMsgIniModuleUpdate(L"C:\\no such folder\\message.ini"));
}

// --- Switching the log on -----------------------------------------------------------

struct LogSwitchCase {
  const char* name;
  // Appended to a settings file that already holds a section, so it has to open with a section
  // line of its own.
  const char* logSection;
  bool writes;
};

// A copy of orbilupd.dll in a folder of its own, portable, so that its
// "zpd.ini" and its Data\Log folder belong to this test alone. The settings
// are read at the copy's first CreateObject.
class DllLogSwitchTest : public ::testing::TestWithParam<LogSwitchCase> {
 protected:
  void TearDown() override {
    // The release runs code inside the DLL, so it must come before the module is freed.
    if (policy_ != nullptr) policy_->Release();
    module_.reset();  // before the folder goes
  }

  IFreshet2* LoadCopyWithSettings(const std::string& settings) {
    // Loaded by its full path, the copy is a module of its own with its own globals, even if the
    // DLL beside the tests is loaded too.
    const std::wstring dll = folder_.Child(L"orbilupd.dll");
    EXPECT_TRUE(::CopyFileW((HostFolder() + L"\\orbilupd.dll").c_str(), dll.c_str(), FALSE));
    // Has to be written before CreateObject is called, or the copy would run without these
    // settings.
    testsupport::WriteFileBytes(folder_.Child(L"zpd.ini"), settings);
    module_.reset(::LoadLibraryW(dll.c_str()));
    // The null return is caught by the test's ASSERT_NE, and TearDown copes with a policy_ that
    // was never set.
    if (!module_.valid()) return nullptr;
    const auto create = reinterpret_cast<OrbilCreateObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_.get(), "CreateObject")));
    if (create == nullptr) return nullptr;
    void* object = nullptr;
    EXPECT_HR(S_OK, create(IID_IFreshet2, &object));
    policy_ = static_cast<IFreshet2*>(object);
    return policy_;
  }

  testsupport::TempFolder folder_;
  handles::UniqueModule module_;
  IFreshet2* policy_ = nullptr;
};

TEST_P(DllLogSwitchTest, SettingsFileSwitchesTheLogIntoDataLog) {
  const LogSwitchCase& c = GetParam();
  IFreshet2* policy = LoadCopyWithSettings(std::string("[protable]\r\nappdata=1\r\n") + c.logSection);
  ASSERT_NE(nullptr, policy);
  // The file is never created, so the call fails; the path it was given is what the log line must
  // show.
  const std::wstring missing = folder_.Child(L"message.ini");
  EXPECT_HR(E_FAIL, policy->ParseMsgIniModuleUpdate(missing.c_str()));

  const std::wstring log = folder_.Child(L"AppData\\Data\\Log\\update.log");
  // One comparison for both directions: with the log off, the file must not even be created.
  ASSERT_EQ(c.writes, testsupport::FileExists(log));
  if (c.writes) {
    const std::string line = "  ParseMsgIniModuleUpdate: " + std::string(missing.begin(), missing.end()) + "\r\n";
    const std::string bytes = testsupport::ReadFileBytes(log);
    // Keeps the subtraction below from wrapping around on a log shorter than the line. Only the
    // end is compared, so whatever stands before the line is left open.
    ASSERT_GE(bytes.size(), line.size());
    EXPECT_EQ(line, bytes.substr(bytes.size() - line.size())) << bytes;
  }
}

// "OtherSection" begins with the same letters as the right section, which shows that the whole
// name has to match.
INSTANTIATE_TEST_SUITE_P(
    Settings, DllLogSwitchTest,
    ::testing::Values(LogSwitchCase{"On", "[log]\r\nenable=1\r\n", true},
                      LogSwitchCase{"AnyNonZero", "[log]\r\nenable=7\r\n", true},
                      LogSwitchCase{"Zero", "[log]\r\nenable=0\r\n", false},
                      LogSwitchCase{"KeyMissing", "[log]\r\n", false},
                      LogSwitchCase{"OtherSection", "[logging]\r\nenable=1\r\n", false}),
    [](const ::testing::TestParamInfo<LogSwitchCase>& info) { return std::string(info.param.name); });

// --- The worker thread's own parts ------------------------------------------------

// A portable copy of the DLL in a folder of its own: its run state file and
// its message manifest lie below that folder, and its proxy settings send
// every request to a port where nothing listens, so the built-in update
// server is never reached.
class DllWorkerThreadTest : public ::testing::Test {
 protected:
  // The settings and the proxy file are in place before the DLL is loaded. CreateDirectoryW makes
  // one level at a time, so AppData comes before Config.
  void SetUp() override {
    const std::wstring dll = folder_.Child(L"orbilupd.dll");
    ASSERT_TRUE(::CopyFileW((HostFolder() + L"\\orbilupd.dll").c_str(), dll.c_str(), FALSE));
    testsupport::WriteFileBytes(folder_.Child(L"zpd.ini"), "[protable]\r\nappdata=1\r\n");
    ::CreateDirectoryW(folder_.Child(L"AppData").c_str(), nullptr);
    ::CreateDirectoryW(folder_.Child(L"AppData\\Config").c_str(), nullptr);
    testsupport::WriteFileBytes(folder_.Child(L"AppData\\Config\\orbil_proxy.ini"),
                                "[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=1\r\n");
    module_.reset(::LoadLibraryW(dll.c_str()));
    ASSERT_TRUE(module_.valid());
    const auto create = reinterpret_cast<OrbilCreateObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_.get(), "CreateObject")));
    ASSERT_NE(nullptr, create);
    void* object = nullptr;
    ASSERT_HR(S_OK, create(IID_IFreshet2, &object));
    policy_ = static_cast<IFreshet2*>(object);
  }
  void TearDown() override {
    if (policy_ != nullptr) {
      policy_->Stop();
      // Expects a thread that has been started: Wait answers WAIT_FAILED otherwise, so each test
      // of this fixture must call Start. Waiting again after the test's own Wait is fine. The
      // limit of 20 seconds turns a stuck thread into a failure instead of a hang.
      EXPECT_EQ(WAIT_OBJECT_0, policy_->Wait(20000));
      policy_->ReleaseDecompressor();
      policy_->Release();
    }
    module_.reset();  // before the folder goes
  }

  std::wstring StateFile() const { return folder_.Child(L"AppData\\Data\\updaterun.dat"); }

  testsupport::TempFolder folder_;
  handles::UniqueModule module_;
  IFreshet2* policy_ = nullptr;
};

// In the 100 ns units of FILETIME, so it compares directly with the saved times.
uint64_t SystemNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return clock_seam::ToUint64(now);
}

TEST_F(DllWorkerThreadTest, StopWritesTheRunStateFile) {
  // Taken before Start: with no state file to read, the saved times must not lie earlier than
  // this.
  const uint64_t before = SystemNow();
  ASSERT_HR(S_OK, policy_->Start());
  policy_->Stop();
  ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(20000));

  const std::string bytes = testsupport::ReadFileBytes(StateFile());
  // Position 0 means that the file begins with the UTF-8 byte order mark, followed at once by the
  // JSON object.
  EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF{\"m_LastMessage\":{\"dwHighDateTime\":\"")) << bytes;
  RunTimes saved = {};
  LoadRunTimes(StateFile(), saved);
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastMessage), before);
  // All three checks start from one and the same instant, not from three separate readings of the
  // clock.
  EXPECT_EQ(clock_seam::ToUint64(saved.m_LastMessage), clock_seam::ToUint64(saved.m_LastQuick));
  EXPECT_EQ(clock_seam::ToUint64(saved.m_LastMessage), clock_seam::ToUint64(saved.m_LastSlow));
}

TEST_F(DllWorkerThreadTest, OverdueMessageCheckRunsInTheFirstPassAndReportsItsFailure) {
  const uint64_t now = SystemNow();
  // 60 seconds of 10,000,000 units each, 600,000,000 in all.
  const uint64_t minute = 60ull * 10000000ull;
  // The message check last ran 11 minutes ago, the other two 1 minute ago. The test relies on the
  // first being overdue by then and the others not.
  const RunTimes stored = {clock_seam::ToFileTime(now - 11 * minute), clock_seam::ToFileTime(now - minute),
                           clock_seam::ToFileTime(now - minute)};
  ASSERT_TRUE(SaveRunTimes(StateFile(), stored));
  testsupport::RecordingMessageSink messages;
  policy_->SetCallbacks(nullptr, &messages);
  policy_->BindDecompressor();
  ASSERT_HR(S_OK, policy_->Start());
  // Stop has to wait for the report: a Stop that came first could end the thread before its first
  // pass.
  ASSERT_TRUE(messages.WaitManifest(20000));
  policy_->Stop();
  ASSERT_EQ(WAIT_OBJECT_0, policy_->Wait(20000));

  const auto manifests = messages.Manifests();
  // One report for one failed check. The assertion also guards the index used below.
  ASSERT_EQ(1u, manifests.size());
  EXPECT_EQ(folder_.Child(L"AppData\\Update\\ORBIL\\update\\message.ini"), manifests[0].path);
  EXPECT_TRUE(FAILED(manifests[0].result)) << testsupport::HexCode(manifests[0].result);
  RunTimes saved = {};
  LoadRunTimes(StateFile(), saved);
  // The time moves on although the check failed, so a failure is not tried again at once. The
  // quick check did not run and keeps its stored time.
  EXPECT_GE(clock_seam::ToUint64(saved.m_LastMessage), now);
  EXPECT_EQ(clock_seam::ToUint64(stored.m_LastQuick), clock_seam::ToUint64(saved.m_LastQuick));
  // The sink is a local of this test and is gone before TearDown calls the object again.
  policy_->SetCallbacks(nullptr, nullptr);
}

}  // namespace
