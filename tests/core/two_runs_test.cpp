// Two runs of one policy object at once, as a host has them: the worker
// thread's check while the host's own thread runs UpdateFromManifest, or
// two host threads. A host may wait in a callback of one for the other
// (its callback waits for its user interface thread, which is inside the
// other run): neither run may keep the other waiting for that, and Stop
// ends the one that is not blocked at once.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/dll_run_fixture.h"

namespace {

using coretest::Fixture;
using testhttp::Response;

// Generous: a run that has not ended within this waits for the other.
constexpr DWORD kBoundMs = 20000;

// One sink for both runs, as the policy object has one. The first replace
// report of the run on the blocked thread waits until the other run has
// ended (or the bound has passed).
class WaitingSink final : public IOrbilUpdateSink {
 public:
  WaitingSink() : inCallback_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                  otherEnded_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  void BlockOn(DWORD thread) { blocked_ = thread; }
  HANDLE InCallback() const { return inCallback_.get(); }
  void OtherEnded() { ::SetEvent(otherEnded_.get()); }
  // Whether the blocked callback saw the other run end before the bound.
  bool OtherEndedWhileBlocked() const { return sawOtherEnd_; }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> hold(mutex_);
    return errors_;
  }

  void __stdcall OnUpdateType(DWORD) override {}
  int __stdcall OnUpdateStatus(DWORD, DWORD) override { return 1; }
  void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t*) override {
    std::lock_guard<std::mutex> hold(mutex_);
    errors_.push_back(std::to_string(status) + " " + enginetest::Hex(static_cast<DWORD>(code)));
  }
  void __stdcall OnPreUpdateFile(const wchar_t*, const wchar_t*, DWORD, const wchar_t*, const wchar_t*) override {}
  int __stdcall OnBeforeReplace(DWORD) override { return 1; }
  void __stdcall OnReplaceFile(const wchar_t*, const wchar_t*, const OrbilFileEntry*, DWORD, DWORD) override {
    if (::GetCurrentThreadId() != blocked_.load() || waited_.exchange(true)) return;
    ::SetEvent(inCallback_.get());
    sawOtherEnd_ = ::WaitForSingleObject(otherEnded_.get(), kBoundMs) == WAIT_OBJECT_0;
  }
  void __stdcall OnFileReplaced(const wchar_t*, const wchar_t*, const OrbilFileEntry*) override {}
  void __stdcall OnBinFileInfo(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                               const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD) override {}

 private:
  handles::UniqueHandle inCallback_;
  handles::UniqueHandle otherEnded_;
  std::atomic<DWORD> blocked_{0};
  std::atomic<bool> waited_{false};
  std::atomic<bool> sawOtherEnd_{false};
  std::mutex mutex_;
  std::vector<std::string> errors_;
};

class TwoRuns : public coretest::DllRunFixture {
 protected:
  void SetUp() override {
    DllRunFixture::SetUp();
    for (const wchar_t* name : {L"one.dll", L"two.dll"}) Put(std::wstring(L"Program\\") + name, Old());
    server_.Route("/orbil/one.pack", Response::Ok(testsupport::Packed(Text(L"one.dll"))));
    server_.Route("/orbil/two.pack", Response::Ok(testsupport::Packed(Text(L"two.dll"))));
    server_.Route("/files/one.dll.pack", Response::Ok(testsupport::Packed(New())));
    policy_->SetCallbacks(&sink_, nullptr);
  }
  void TearDown() override {
    policy_->SetCallbacks(nullptr, nullptr);
    DllRunFixture::TearDown();
  }

  static std::string Old() { return Fixture(L"ver_1_2_3_4.dll"); }
  static std::string New() { return Fixture(L"ver_2_0_0_0.dll"); }
  std::string Text(const wchar_t* program) const {
    return text::ToNarrow(Manifest({}, {{program, New()}}), CP_ACP);
  }
  HRESULT Update(const wchar_t* manifest) {
    return policy_->UpdateFromManifest(ServerUrl(std::wstring(L"/orbil/") + manifest).c_str(), manifest, 0);
  }

  // The first run, on a thread of its own, blocked in its first replace
  // report until the second has ended.
  void StartTheFirst() {
    first_ = std::thread([this] {
      sink_.BlockOn(::GetCurrentThreadId());
      firstResult_ = Update(L"one.pack");
    });
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(sink_.InCallback(), kBoundMs));
  }

  WaitingSink sink_;
  std::thread first_;
  HRESULT firstResult_ = E_PENDING;
};

// The second run replaces its own set while the first sits in a callback,
// and the host that waits in that callback for it does not wait in vain.
TEST_F(TwoRuns, ARunBlockedInACallbackKeepsNoOtherRunWaiting) {
  server_.Route("/files/two.dll.pack", Response::Ok(testsupport::Packed(New())));
  StartTheFirst();
  const HRESULT second = Update(L"two.pack");
  sink_.OtherEnded();
  first_.join();
  EXPECT_TRUE(sink_.OtherEndedWhileBlocked()) << "the second run waited for the first's callback";
  EXPECT_EQ(S_OK, second);
  EXPECT_EQ(S_OK, firstResult_);
  EXPECT_EQ(New(), Read(L"Program\\one.dll"));
  EXPECT_EQ(New(), Read(L"Program\\two.dll"));
  EXPECT_TRUE(sink_.Errors().empty());
}

// The second run's file comes from a server that stops sending; the host
// stops while the first run sits in its callback. The second ends at once,
// the first's callback is let go, and both end as cancelled, each set as
// it was or whole.
TEST_F(TwoRuns, StopEndsTheSecondWhileTheFirstIsBlockedInACallback) {
  server_.Route("/files/two.dll.pack", Response::StallAfter(testsupport::Packed(New()), 4));
  StartTheFirst();
  handles::UniqueHandle secondEnded(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HRESULT second = E_PENDING;
  std::thread other([&] {
    second = Update(L"two.pack");
    ::SetEvent(secondEnded.get());
    sink_.OtherEnded();
  });
  for (int i = 0; i < 1000 && ::WaitForSingleObject(secondEnded.get(), 0) == WAIT_TIMEOUT; ++i) {
    bool asked = false;
    for (const testhttp::Request& request : server_.Requests()) {
      asked = asked || request.target.find("/files/two.dll.pack") != std::string::npos;
    }
    if (asked) break;
    ::Sleep(10);
  }
  const ULONGLONG stopped = ::GetTickCount64();
  policy_->Stop();
  const bool ended = ::WaitForSingleObject(secondEnded.get(), kBoundMs) == WAIT_OBJECT_0;
  const ULONGLONG took = ::GetTickCount64() - stopped;
  other.join();
  first_.join();
  ASSERT_TRUE(ended);
  EXPECT_LE(took, 2000u) << "the second run ended " << took << " ms after Stop";
  EXPECT_TRUE(sink_.OtherEndedWhileBlocked());
  EXPECT_EQ(ORBIL_E_CANCELLED, second);
  EXPECT_EQ(ORBIL_E_CANCELLED, firstResult_);
  EXPECT_EQ(Old(), Read(L"Program\\two.dll"));
  EXPECT_EQ(New(), Read(L"Program\\one.dll"));
  EXPECT_TRUE(sink_.Errors().empty());
}

}  // namespace
