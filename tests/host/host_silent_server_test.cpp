// A server that takes the connection and never answers: the host's printer,
// given as the run's detail sink to a policy object in this process, shows
// that the run waits before the request is given up. In-process, so that
// the silence can be shortened (the DLL does not export that seam).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/create_object.h"
#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "host/output.h"
#include "host/update_printer.h"
#include "orbilupd.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "transfer/request_timeout.h"

namespace {

// One notice, then the limit a slice after it.
constexpr DWORD kNoticeMs = 1000;
constexpr DWORD kLimitMs = 1150;

class SilentServerTest : public ::testing::Test {
 protected:
  SilentServerTest() : work_(folder_.Child(L"work")) {
    values_.updateBaseUrl = L"http://127.0.0.1";
    values_.acceptedDomains = {L".0.0.1"};
    settings::OverrideForTest(&values_);
    transfer::SetSilenceForTest(kLimitMs, kNoticeMs);
  }
  ~SilentServerTest() override {
    transfer::SetSilenceForTest(0, 0);
    settings::OverrideForTest(nullptr);
  }

  handles::UniqueFile Open(const std::wstring& name) {
    return handles::UniqueFile(::CreateFileW(folder_.Child(name).c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  std::vector<std::string> Lines() const {
    return testsupport::SplitLines(testsupport::ReadFileBytes(folder_.Child(L"out.txt")));
  }

  testsupport::TempFolder folder_;
  testsupport::ScopedWorkFolder work_;
  settings::Values values_;
  testhttp::HttpTestServer server_;
};

TEST_F(SilentServerTest, TheHostShowsTheWaitNamingTheServer) {
  // The first try hears nothing; the tries after it are told the manifest
  // is not there, so that the run ends soon after the one silence.
  server_.RouteInTurn("/orbil/quick.pack",
                      {testhttp::Response::Silent(), testhttp::Response::Status(404)});
  void* object = nullptr;
  ASSERT_EQ(S_OK, CreateObject(IID_IFreshet2, &object));
  IFreshet2* policy = static_cast<IFreshet2*>(object);
  IFreshet3* details = nullptr;
  ASSERT_EQ(S_OK, policy->QueryInterface(IID_IFreshet3, reinterpret_cast<void**>(&details)));
  HRESULT hr = S_OK;
  {
    handles::UniqueFile out = Open(L"out.txt");
    handles::UniqueFile err = Open(L"err.txt");
    host::Output output(out.get(), err.get());
    host::UpdatePrinter printer(output, false);
    policy->SetCallbacks(&printer, nullptr);
    details->SetRunDetailSink(&printer);
    hr = policy->UpdateFromManifest(server_.Url("/orbil/quick.pack").c_str(), L"quick.ini", 0);
    printer.Conclude(hr);
    policy->SetCallbacks(nullptr, nullptr);
    details->SetRunDetailSink(nullptr);
  }
  details->Release();
  policy->Release();

  EXPECT_EQ(static_cast<HRESULT>(0xA0060194), hr);  // the 404 of the last try
  std::string all;
  int silences = 0;
  for (const std::string& line : Lines()) {
    all += line + "\n";
    if (line.compare(0, 15, "no answer from ") == 0) {
      ++silences;
      EXPECT_EQ("no answer from 127.0.0.1 for 1 s", line);
    }
  }
  EXPECT_EQ(1, silences) << all;
}

}  // namespace
