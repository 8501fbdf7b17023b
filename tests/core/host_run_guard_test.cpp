// The two host-driven runs at the interface boundary: whatever the work
// below them raises comes back as a result code and a log line, never as an
// exception in the host.

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/com_object.h"
#include "core/upd_policy.h"
#include "foundation/files/log_file.h"
#include "tests/engine/recording_callback.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"

namespace {

// A host sink that throws from its first status report.
class ThrowingSink : public enginetest::RecordingCallback {
 public:
  // Records the report before it throws, so that the call list shows at which status each run was
  // broken off.
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    RecordingCallback::OnUpdateStatus(status, progress);
    throw std::runtime_error("host sink");
  }
};

// Creates the policy object inside the test process instead of loading the DLL, so the log set up
// here and the failing allocator act on the very code under test.
class HostRunGuard : public ::testing::Test {
 protected:
  HostRunGuard() : policy_(new VComObject<CUpdPolicy>()) {
    policy_->AddRef();
    GetLog()->Configure(folder_.Child(L"update.log"), true);
    testsupport::WriteFileBytes(manifest_, "[main]\r\nmodule=h11guard\r\n[h11guard]\r\n");
  }
  ~HostRunGuard() override {
    // Runs before folder_ is destroyed, so the log no longer points into the folder when that is
    // removed.
    GetLog()->Configure(L"", false);
    policy_->Release();
  }
  std::string Log() const { return testsupport::ReadFileBytes(folder_.Child(L"update.log")); }

  testsupport::TempFolder folder_;
  VComObject<CUpdPolicy>* policy_;
  // Declared after folder_ because its initializer uses it.
  const std::wstring manifest_ = folder_.Child(L"message.ini");
};

TEST_F(HostRunGuard, AnExceptionBelowEndsAsEUnexpectedWithALogLine) {
  ThrowingSink sink;
  policy_->SetCallbacks(&sink, nullptr);
  EXPECT_HR(E_UNEXPECTED, policy_->UpdateFromManifest(L"http://127.0.0.1:1/orbil/quick.pack", L"h11.ini", 0));
  // The same object is used again, which shows that the first exception did not leave it stuck in
  // a run.
  EXPECT_HR(E_UNEXPECTED, policy_->ParseMsgIniModuleUpdate(manifest_.c_str()));
  // One report for each run: the throw at status 1 comes before any connection to the URL is
  // tried.
  EXPECT_EQ((std::vector<std::string>{"status 1 0", "status 3 10"}), sink.calls);
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("  UpdateFromManifest: exception\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("  ParseMsgIniModuleUpdate: exception\r\n")) << log;
}

TEST_F(HostRunGuard, RunningOutOfMemoryEndsAsEOutOfMemory) {
  enginetest::RecordingCallback sink;
  policy_->SetCallbacks(&sink, nullptr);
  // The results are kept and compared after the block, since the test framework allocates memory
  // itself when it reports a failure.
  HRESULT fromUrl = S_OK;
  HRESULT fromFile = S_OK;
  {
    testsupport::AllocationsFail fail;
    fromUrl = policy_->UpdateFromManifest(L"http://127.0.0.1:1/orbil/quick.pack", L"h11.ini", 0);
    fromFile = policy_->ParseMsgIniModuleUpdate(manifest_.c_str());
  }
  EXPECT_HR(E_OUTOFMEMORY, fromUrl);
  EXPECT_HR(E_OUTOFMEMORY, fromFile);
}

}  // namespace
