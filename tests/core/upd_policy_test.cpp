/*
 * Checks how the policy object relays callbacks to the host's two sinks, raises its check flags,
 * refuses bad input and copies proxy settings, and how the thread start helper behaves. The policy
 * tests call the object's callback sides directly, with no worker thread running, so each result
 * is there when the call returns. The recording sinks turn calls into text lines, which are
 * compared as whole lists, so a missing, extra or reordered call fails the test. The thread tests
 * do start threads, and wait on the slot's handle before they read what a run left behind.
 */
#include "core/upd_policy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/thread_start.h"
#include "foundation/files/log_file.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"
#include "transfer/proxy_settings.h"

namespace {

// The host's sinks, writing down every call with every argument, one line
// each (the run tests' recorder keeps only what a run's outcome shows), so a
// test can compare what reached the host with what was sent.
class CallLog {
 public:
  // The Text overload is picked by argument type: strings, HRESULTs and entry pointers have their
  // own, everything else goes to the template. DWORD is unsigned long and HRESULT is long on
  // Windows, so a DWORD prints in decimal and a result code in hex.
  template <typename... Args>
  void Add(const char* name, const Args&... args) {
    std::ostringstream line;
    line << name << '(';
    // The fold below writes the separator before each argument and only then sets it to a comma,
    // so the first argument gets none: Add("OnUpdateStatus", 3, 40) gives OnUpdateStatus(3, 40).
    const char* separator = "";
    ((line << separator << Text(args), separator = ", "), ...);
    line << ')';
    calls.push_back(line.str());
  }
  // Lines stand in call order. There is no lock, so the sinks suit only calls made on the test's
  // own thread.
  std::vector<std::string> calls;

  template <typename T>
  static std::string Text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
  }
  // A null pointer prints as the bare word null and a string in quotes, so null, an empty string
  // and a string that reads null stay distinct in the log.
  static std::string Text(const wchar_t* text) {
    if (!text) return "null";
    std::string narrow;
    for (; *text; ++text) narrow += static_cast<char>(*text);  // the tests pass ASCII
    return '"' + narrow + '"';
  }
  static std::string Text(HRESULT code) {
    // The text needs 11 characters: the 0x prefix, eight digits and the terminator. E_ACCESSDENIED
    // becomes 0x80070005.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08lX", static_cast<unsigned long>(code));
    return hex;
  }
  // Prints the address, not the contents: the host must receive the very entry that was sent, and
  // a copy with equal fields would fail the comparison.
  static std::string Text(const OrbilFileEntry* entry) {
    std::ostringstream out;
    out << "entry@" << static_cast<const void*>(entry);
    return out.str();
  }
};

class CallLoggingUpdateSink : public IOrbilUpdateSink, public CallLog {
 public:
  void __stdcall OnUpdateType(DWORD type) override { Add("OnUpdateType", type); }
  int __stdcall OnUpdateStatus(DWORD status, DWORD percent) override {
    Add("OnUpdateStatus", status, percent);
    return statusAnswer;
  }
  void __stdcall OnUpdateError(DWORD stage, HRESULT hr, const wchar_t* item) override {
    Add("OnUpdateError", stage, hr, item);
  }
  void __stdcall OnPreUpdateFile(const wchar_t* group, const wchar_t* file, DWORD kind, const wchar_t* version,
                                 const wchar_t* old) override {
    Add("OnPreUpdateFile", group, file, kind, version, old);
  }
  int __stdcall OnBeforeReplace(DWORD kind) override {
    Add("OnBeforeReplace", kind);
    return replaceAnswer;
  }
  void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* path, const OrbilFileEntry* entry, DWORD index,
                               DWORD count) override {
    Add("OnReplaceFile", group, path, entry, index, count);
  }
  void __stdcall OnFileReplaced(const wchar_t* group, const wchar_t* path, const OrbilFileEntry* entry) override {
    Add("OnFileReplaced", group, path, entry);
  }
  void __stdcall OnBinFileInfo(const wchar_t* url, const wchar_t* file, const wchar_t* target, const wchar_t* path,
                               const wchar_t* crc, const wchar_t* name, const wchar_t* version, DWORD size,
                               DWORD registry, DWORD force, DWORD kind) override {
    Add("OnBinFileInfo", url, file, target, path, crc, name, version, size, registry, force, kind);
  }

  // The policy object itself answers 1 when no sink is set, so a test that wants to prove the
  // host's answer came through has to choose another value here.
  int statusAnswer = 1;
  int replaceAnswer = 1;
};

class CallLoggingMessageSink : public IOrbilMessageSink, public CallLog {
 public:
  void __stdcall OnMessageManifest(const wchar_t* path, HRESULT hr) override {
    Add("OnMessageManifest", path, hr);
  }
  void __stdcall OnVirusLibUpdated(DWORD version, DWORD engine, DWORD updated) override {
    Add("OnVirusLibUpdated", version, engine, updated);
  }
  void __stdcall OnActionNotify(const wchar_t* path) override { Add("OnActionNotify", path); }
};

using Calls = std::vector<std::string>;

class PolicyTest : public ::testing::Test {
 protected:
  // The object starts with a count of zero, so this AddRef takes the fixture's one reference and
  // the Release in the destructor gives it back. The sinks are members and are destroyed after the
  // destructor body, so they still exist during that Release.
  PolicyTest() : policy_(new VComObject<CUpdPolicy>()) { policy_->AddRef(); }
  ~PolicyTest() override { policy_->Release(); }

  // The sides the policy object hands to its own parts.
  IStdUpdateCallback& Update() { return *policy_->UpdateCallbackSide(); }
  IZREngVsgUpdateCallbackExt& Engine() { return *policy_->EngineCallbackSide(); }
  IActionCallback& Action() { return *policy_->ActionCallbackSide(); }

  VComObject<CUpdPolicy>* policy_;
  CallLoggingUpdateSink updateSink_;
  CallLoggingMessageSink messageSink_;
};

TEST_F(PolicyTest, UpdateCallbacksReachTheHostUnchanged) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  const OrbilFileEntry entry = {};
  // Three different strings are enough: in each call below neighbouring string arguments differ,
  // so two swapped neighbours would change the logged line.
  const wchar_t* a = L"a";
  const wchar_t* b = L"b";
  const wchar_t* c = L"c";
  // Neither answer is the 1 that the policy gives without a sink, so 7 and 0 can only have come
  // from the host.
  updateSink_.statusAnswer = 7;
  updateSink_.replaceAnswer = 0;

  Update().OnUpdateType(1);
  EXPECT_EQ(7, Update().OnUpdateStatus(3, 40));
  Update().OnUpdateError(4, E_ACCESSDENIED, a);
  Update().OnPreUpdateFile(a, b, 3, c, a);
  EXPECT_EQ(0, Update().OnBeforeReplace(1));
  Update().OnReplaceFile(a, b, &entry, 2, 5);
  Update().OnFileReplaced(b, a, &entry);
  Update().OnBinFileInfo(a, b, c, a, b, c, a, 11, 1, 0, 3);

  const std::string at = CallLog::Text(&entry);
  EXPECT_EQ((Calls{"OnUpdateType(1)", "OnUpdateStatus(3, 40)", "OnUpdateError(4, 0x80070005, \"a\")",
                   "OnPreUpdateFile(\"a\", \"b\", 3, \"c\", \"a\")", "OnBeforeReplace(1)",
                   "OnReplaceFile(\"a\", \"b\", " + at + ", 2, 5)", "OnFileReplaced(\"b\", \"a\", " + at + ")",
                   "OnBinFileInfo(\"a\", \"b\", \"c\", \"a\", \"b\", \"c\", \"a\", 11, 1, 0, 3)"}),
            updateSink_.calls);
  EXPECT_TRUE(messageSink_.calls.empty());
}

TEST_F(PolicyTest, AfterStopTheAnsweringCallbacksAbortWithoutAskingTheHost) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  policy_->Stop();
  // The sink would answer 1 here, so a 0 comes from the policy object itself. The empty call list
  // below confirms that the host was not asked.
  EXPECT_EQ(0, Update().OnUpdateStatus(3, 50));
  EXPECT_EQ(0, Update().OnBeforeReplace(0));
  EXPECT_TRUE(policy_->StopRequested());
  EXPECT_TRUE(updateSink_.calls.empty());
  // Reports that answer nothing still reach the host.
  Update().OnUpdateType(0);
  EXPECT_EQ((Calls{"OnUpdateType(0)"}), updateSink_.calls);
}

// SetCallbacks is not called here, so both sinks are unset. The two answering callbacks must then
// return 1, since 0 is the answer that aborts after a stop.
TEST_F(PolicyTest, WithoutSinksTheCallbacksGoOnAndDoNothing) {
  EXPECT_EQ(1, Update().OnUpdateStatus(1, 0));
  EXPECT_EQ(1, Update().OnBeforeReplace(1));
  const OrbilFileEntry entry = {};
  Update().OnUpdateType(0);
  Update().OnUpdateError(1, E_FAIL, L"u");
  Update().OnPreUpdateFile(L"g", L"f", 1, L"1.0", L"");
  Update().OnReplaceFile(L"g", L"p", &entry, 0, 0);
  Update().OnFileReplaced(L"g", L"p", &entry);
  Update().OnBinFileInfo(L"u", L"f", L"t", L"p", L"c", L"n", L"v", 1, 0, 0, 3);
  EXPECT_HR(S_OK, Engine().OnVsgLibUpdated(1, 2, 1));
  Action().OnNotifyFile(L"x");
}

TEST_F(PolicyTest, EngineOutcomeReachesTheMessageSinkAndProgressDoesNot) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  EXPECT_HR(S_OK, Engine().OnVsgUpdateBegin());
  EXPECT_HR(S_OK, Engine().OnVsgUpdateProgress(50));
  EXPECT_HR(S_OK, Engine().OnVsgUpdateFile(L"lib.dat"));
  // Even a failed end is answered with S_OK and not passed on; of the engine's calls made here,
  // only OnVsgLibUpdated reaches the host.
  EXPECT_HR(S_OK, Engine().OnVsgUpdateEnd(E_FAIL));

  EXPECT_TRUE(messageSink_.calls.empty());

  EXPECT_HR(S_OK, Engine().OnVsgLibUpdated(0x00030004u, 0x00010002u, 1u));
  // The sink logs DWORDs in decimal: 0x00030004 is 3 * 65536 + 4 = 196612, and 0x00010002 is 65536
  // + 2 = 65538.
  EXPECT_EQ((Calls{"OnVirusLibUpdated(196612, 65538, 1)"}), messageSink_.calls);
  EXPECT_TRUE(updateSink_.calls.empty());
}

TEST_F(PolicyTest, OnlyTheNotifyActionReachesTheMessageSink) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  const wchar_t* path = L"C:\\Orbil\\note.txt";
  Action().OnCombineFile(path);
  Action().OnActionReserved();
  EXPECT_TRUE(messageSink_.calls.empty());
  Action().OnNotifyFile(path);
  EXPECT_EQ((Calls{"OnActionNotify(\"C:\\Orbil\\note.txt\")"}), messageSink_.calls);
  EXPECT_TRUE(updateSink_.calls.empty());
}

// Null arguments take the earlier sinks away instead of leaving them in place: the status answer
// is 1 again and the old sink logs nothing.
TEST_F(PolicyTest, SetCallbacksReplacesAndClearsTheSinks) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  policy_->SetCallbacks(nullptr, nullptr);
  EXPECT_EQ(1, Update().OnUpdateStatus(1, 0));
  EXPECT_EQ(nullptr, policy_->MessageSink());
  EXPECT_TRUE(updateSink_.calls.empty());
}

// The kind is the argument of CheckManifestNow; quick and slow say which flags must be due
// afterwards.
struct ForceCase {
  const char* name;
  DWORD kind;
  bool quick, slow;
};

class PolicyForceTest : public PolicyTest, public ::testing::WithParamInterface<ForceCase> {};

// An unknown kind still returns S_OK and raises nothing. The kind is a plain value, not a bit
// mask: with all bits set a mask would raise both flags, yet neither may be due.
TEST_P(PolicyForceTest, CheckManifestNowRaisesOnlyItsFlag) {
  const ForceCase& c = GetParam();
  EXPECT_HR(S_OK, policy_->CheckManifestNow(c.kind));
  EXPECT_EQ(c.quick, policy_->IsDue(UpdCheck::Quick));
  EXPECT_EQ(c.slow, policy_->IsDue(UpdCheck::Slow));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Message));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PolicyForceTest,
                         ::testing::Values(ForceCase{"Quick", 0, true, false}, ForceCase{"Slow", 1, false, true},
                                           ForceCase{"Two", 2, false, false},
                                           ForceCase{"AllBits", 0xFFFFFFFFu, false, false}),
                         [](const ::testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

TEST_F(PolicyTest, CheckMessageNowRaisesTheMessageFlag) {
  EXPECT_HR(S_OK, policy_->CheckMessageNow());
  EXPECT_TRUE(policy_->IsDue(UpdCheck::Message));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Quick));
  EXPECT_FALSE(policy_->IsDue(UpdCheck::Slow));
}

TEST_F(PolicyTest, InterfaceSidesAreLaidOutInDeclarationOrder) {
  // The updater library and the run pipeline hold pointers to these sides,
  // so each is a sub-object of its own, in this order.
  const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  // The casts must start from a typed pointer, because static_cast to a base moves the address to
  // that base's sub-object. Passing the object straight to the lambda would turn it into void*
  // with no such shift.
  CUpdPolicy* object = policy_;
  const uintptr_t primary = at(static_cast<IFreshet2*>(object));
  const uintptr_t runnable = at(static_cast<WinMod::IWinRunnable*>(object));
  const uintptr_t update = at(static_cast<IStdUpdateCallback*>(object));
  const uintptr_t engine = at(static_cast<IZREngVsgUpdateCallbackExt*>(object));
  const uintptr_t action = at(static_cast<IActionCallback*>(object));
  // The first interface shares the object's own address. The strict comparisons that follow also
  // fail if two sides share an address.
  EXPECT_EQ(at(object), primary);
  EXPECT_LT(primary, runnable);
  EXPECT_LT(runnable, update);
  EXPECT_LT(update, engine);
  EXPECT_LT(engine, action);
}

TEST_F(PolicyTest, UpdateFromManifestRefusesBeforeDoingAnything) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  // A null address is refused, and so is a third argument other than 0, tried with its lowest and
  // its highest bit. E_FAIL alone would not show how far the call got, hence the check that
  // neither sink heard anything.
  EXPECT_HR(E_FAIL, policy_->UpdateFromManifest(nullptr, L"quick.ini", 0));
  EXPECT_HR(E_FAIL, policy_->UpdateFromManifest(L"http://127.0.0.1:1/orbil/quick.pack", L"quick.ini", 1));
  EXPECT_HR(E_FAIL, policy_->UpdateFromManifest(L"http://127.0.0.1:1/orbil/quick.pack", L"quick.ini", 0x80000000u));
  // No report at all.
  EXPECT_TRUE(updateSink_.calls.empty());
  EXPECT_TRUE(messageSink_.calls.empty());
}

TEST_F(PolicyTest, HostProxyIsCopiedAndANullRecordIgnored) {
  std::wstring user = L"user", password = L"secret", host = L"proxy.local", port = L"3128";
  // The record holds bare pointers into the four strings. Overwriting the strings after the call
  // would show up in the held settings if only the pointers had been kept.
  const ProxySettings proxy = {1, 2, 1, user.c_str(), password.c_str(), host.c_str(), port.c_str()};
  policy_->SetHostProxy(&proxy);
  user = password = host = port = L"changed";  // the component keeps its own copy
  policy_->SetHostProxy(nullptr);

  // The settings are held outside the policy object and would outlast this test. They are copied
  // out first and then reset, so the expectations read the copy and later tests start without a
  // proxy.
  const transfer::ProxySettings held = transfer::HostProxy();
  transfer::ResetHostProxyForTest();
  EXPECT_EQ(1, held.enabled);
  EXPECT_EQ(2, held.type);
  EXPECT_EQ(1, held.validate);
  EXPECT_EQ(L"user", held.user);
  EXPECT_EQ(L"secret", held.password);
  EXPECT_EQ(L"proxy.local", held.host);
  EXPECT_EQ(L"3128", held.port);
}

class PolicyLogTest : public PolicyTest {
 protected:
  // The log is shared by the whole process. TearDown switches it off before the folder member is
  // destroyed, so later tests do not write to a path that is gone.
  void SetUp() override { GetLog()->Configure(folder_.Child(L"update.log"), true); }
  void TearDown() override { GetLog()->Configure(L"", false); }
  std::string Log() const { return testsupport::ReadFileBytes(folder_.Child(L"update.log")); }

  testsupport::TempFolder folder_;
};

TEST_F(PolicyLogTest, MessageManifestThatIsNotThereFailsAfterItsLogLine) {
  policy_->SetCallbacks(&updateSink_, &messageSink_);
  const std::wstring missing = folder_.Child(L"message.ini");
  EXPECT_HR(E_FAIL, policy_->ParseMsgIniModuleUpdate(missing.c_str()));
  EXPECT_HR(E_FAIL, policy_->ParseMsgIniModuleUpdate(folder_.path().c_str()));  // a folder is no manifest

  const std::string log = Log();
  const std::string narrowMissing(missing.begin(), missing.end());  // the temporary path is ASCII
  EXPECT_NE(std::string::npos, log.find("  ParseMsgIniModuleUpdate: " + narrowMissing + "\r\n")) << log;
  // Two calls, two line ends: each call writes its one line before it fails, and the failure adds
  // no line of its own.
  EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n')) << log;
  EXPECT_TRUE(updateSink_.calls.empty());
  EXPECT_TRUE(messageSink_.calls.empty());
}

TEST_F(PolicyTest, MessageManifestWithoutPathFails) {
  EXPECT_HR(E_FAIL, policy_->ParseMsgIniModuleUpdate(nullptr));
}

// --- The thread start helper ----------------------------------------------------

class ResultRunnable final : public WinMod::IWinRunnable {
 public:
  explicit ResultRunnable(HRESULT result) : result_(result) {}
  HRESULT Run() override {
    ++runs;
    return result_;
  }
  // A plain int that the started thread writes. Read it only after waiting for the thread's
  // handle, which also makes the write visible to the test.
  int runs = 0;

 private:
  HRESULT result_;
};

TEST(ThreadStartTest, ThreadEndsWithTheRunResultAsExitCode) {
  ResultRunnable runnable(static_cast<HRESULT>(0x80070005));
  ThreadSlot slot;
  ASSERT_HR(S_OK, StartRunnableThread(&runnable, slot));
  ASSERT_TRUE(slot.handle.valid());
  EXPECT_NE(0u, slot.threadId);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(slot.handle.get(), INFINITE));
  DWORD exitCode = 0;
  ASSERT_TRUE(::GetExitCodeThread(slot.handle.get(), &exitCode));
  // A thread's exit code is an unsigned DWORD, so the negative HRESULT comes back as the same 32
  // bits and is compared unsigned.
  EXPECT_EQ(0x80070005u, exitCode);
  EXPECT_EQ(1, runnable.runs);
}

TEST(ThreadStartTest, SlotThatHoldsAThreadRefusesASecondStart) {
  ResultRunnable runnable(S_OK);
  ThreadSlot slot;
  ASSERT_HR(S_OK, StartRunnableThread(&runnable, slot));
  ::WaitForSingleObject(slot.handle.get(), INFINITE);
  // The slot keeps the handle of an ended thread open, so the value can be compared after the
  // refused start. Handle, id and run count must all be unchanged: an occupied slot is refused
  // whether or not its thread still runs.
  const HANDLE first = slot.handle.get();
  const DWORD firstId = slot.threadId;

  // Also after the first thread has ended.
  EXPECT_HR(static_cast<HRESULT>(0x800704DF), StartRunnableThread(&runnable, slot));
  EXPECT_EQ(first, slot.handle.get());
  EXPECT_EQ(firstId, slot.threadId);
  EXPECT_EQ(1, runnable.runs);
}

// An exception that leaves a thread function would end the whole process, so reaching the exit
// code check already shows that the helper caught it. The caller learns of it only through the
// exit code, E_UNEXPECTED.
TEST(ThreadStartTest, RunThatThrowsEndsOnlyItsThread) {
  struct Throwing : WinMod::IWinRunnable {
    HRESULT Run() override { throw std::bad_alloc(); }
  } runnable;
  ThreadSlot slot;
  ASSERT_HR(S_OK, StartRunnableThread(&runnable, slot));
  // The wait must succeed before the test goes on: the runnable is a local variable and has to
  // outlive the thread that uses it.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(slot.handle.get(), 10000));
  DWORD exitCode = 0;
  ASSERT_TRUE(::GetExitCodeThread(slot.handle.get(), &exitCode));
  EXPECT_HR(E_UNEXPECTED, static_cast<HRESULT>(exitCode));
}

// The null check comes before any thread is made, so the slot stays empty.
TEST(ThreadStartTest, NullRunnableStartsNothing) {
  ThreadSlot slot;
  EXPECT_HR(E_POINTER, StartRunnableThread(nullptr, slot));
  EXPECT_FALSE(slot.handle.valid());
}

}  // namespace
