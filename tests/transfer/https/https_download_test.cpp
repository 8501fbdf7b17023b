// One GET over TLS per stack. Run by run_https_test.sh inside a mount
// namespace where the test host exists, with the test CA it names; elsewhere
// it skips.

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "tests/support/hresult_assert.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/http_backend.h"
#include "transfer/http_request.h"

namespace {

using transfer::ForcedHttpStack;

// The test CA in the current user's root store while the test runs, as a
// company's own CA is trusted on Windows. It is not given to Wine through
// the host's CA bundle: Wine brings the machine's root store in line with
// the bundle that the first process to open it sees, so the test's private
// bundle and the other tests' processes would race.
class TrustedTestCa {
 public:
  explicit TrustedTestCa(const char* derPath) {
    std::ifstream file(derPath, std::ios::binary);
    const std::vector<char> der{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    store_.reset(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
    if (!store_ || der.empty()) return;
    ::CertAddEncodedCertificateToStore(store_.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, added_.put());
    // Into the registry now, where the stacks' own view of the store reads it.
    ::CertControlStore(store_.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }
  ~TrustedTestCa() {
    // CertDeleteCertificateFromStore frees the context it is given.
    if (added_ && ::CertDeleteCertificateFromStore(added_.release())) {
      ::CertControlStore(store_.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
  }
  TrustedTestCa(const TrustedTestCa&) = delete;
  TrustedTestCa& operator=(const TrustedTestCa&) = delete;

  bool added() const { return added_.valid(); }

 private:
  handles::UniqueCertStore store_;
  handles::UniqueCertContext added_;
};

class HttpsDownload : public ::testing::TestWithParam<ForcedHttpStack> {
 protected:
  void TearDown() override { transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice); }
};

TEST_P(HttpsDownload, TrustsOnlyACertificateThatVerifies) {
  const char* url = std::getenv("ORBIL_HTTPS_URL");
  const char* expect = std::getenv("ORBIL_HTTPS_EXPECT");
  const char* body = std::getenv("ORBIL_HTTPS_BODY");
  const char* ca = std::getenv("ORBIL_HTTPS_CA");
  if (url == nullptr || expect == nullptr || body == nullptr || ca == nullptr) {
    GTEST_SKIP() << "needs the TLS server of tests/transfer/https/run_https_test.sh";
  }
  const TrustedTestCa trusted(ca);
  ASSERT_TRUE(trusted.added()) << "cannot add the test CA " << ca << " to the user's root store";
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
