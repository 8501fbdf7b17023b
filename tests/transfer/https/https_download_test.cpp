// One GET over TLS per stack. Run by run_https_test.sh inside a mount
// namespace where the test host and CA exist; elsewhere it skips.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/base/result.h"
#include "tests/support/hresult_assert.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/http_backend.h"
#include "transfer/http_request.h"

namespace {

using transfer::ForcedHttpStack;

class HttpsDownload : public ::testing::TestWithParam<ForcedHttpStack> {
 protected:
  void TearDown() override { transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice); }
};

TEST_P(HttpsDownload, TrustsOnlyACertificateThatVerifies) {
  const char* url = std::getenv("ORBIL_HTTPS_URL");
  const char* expect = std::getenv("ORBIL_HTTPS_EXPECT");
  const char* body = std::getenv("ORBIL_HTTPS_BODY");
  if (url == nullptr || expect == nullptr || body == nullptr) {
    GTEST_SKIP() << "needs the TLS server of tests/transfer/https/run_https_test.sh";
  }
  transfer::ForceHttpStackForTest(GetParam());
  const std::string narrow(url);
  const std::wstring wide(narrow.begin(), narrow.end());
  transfer::HttpRequestOptions options;
  options.keepAlive = 1;
  testsupport::RecordingSink sink;
  const HRESULT hr = transfer::HttpGet(nullptr, options, wide.c_str(), &sink);
  if (std::string(expect) == "ok") {
    EXPECT_HR(S_OK, hr);
    EXPECT_EQ(body, sink.body);
  } else {
    EXPECT_EQ(result::kHttpConnectionStage, static_cast<DWORD>(hr) & 0xFFFF0000u) << testsupport::HexCode(hr);
    EXPECT_EQ(0, sink.beginCalls);
  }
  EXPECT_EQ(1, sink.endCalls);
}

INSTANTIATE_TEST_SUITE_P(BothStacks, HttpsDownload,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) {
                           return info.param == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet";
                         });

}  // namespace
