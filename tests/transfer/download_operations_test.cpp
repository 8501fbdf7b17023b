// The download operations against the tests' own server on 127.0.0.1.

#include "transfer/download_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/digests/md5.h"
#include "foundation/files/path_string.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"
#include "transfer/pack_decoder.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;
using testsupport::FileExists;
using testsupport::Packed;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::wstring Md5Of(const std::string& bytes) {
  checksum::Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  const std::string hex = md5.FinishHex();
  return std::wstring(hex.begin(), hex.end());
}

std::wstring Upper(std::wstring text) {
  for (auto& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

// What the host's download callback heard, as one line per call.
class HostCallback : public IOrbilDownloadCallback {
 public:
  int cancelAtProgress = 0;  // 1-based progress call that answers 0; 0 never
  std::vector<std::string> calls;
  int progressCalls = 0;
  HRESULT endResult = S_OK;

  void __stdcall OnBegin() override { calls.push_back("begin"); }
  void __stdcall OnTry(DWORD tryIndex) override { calls.push_back("try " + std::to_string(tryIndex)); }
  int __stdcall OnProgress(DWORD, DWORD) override { return ++progressCalls == cancelAtProgress ? 0 : 1; }
  void __stdcall OnEnd(HRESULT result) override {
    calls.push_back("end");
    endResult = result;
  }
};

// Forwards progress to the host callback, as the utility object does.
class Forwarder : public IZrDownloadCallback {
 public:
  explicit Forwarder(IOrbilDownloadCallback* host) : host_(host) {}
  int OnProgress(DWORD total, DWORD sofar) override { return host_ ? host_->OnProgress(total, sofar) : 1; }

 private:
  IOrbilDownloadCallback* host_;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::AcceptLoopbackHost();
    ASSERT_SUCCEEDED(BindDecompressor());
    target_ = folder_.Child(L"quick.ini");
    pack_ = target_ + L".pack";
    file_.SetPath(target_);
  }
  void TearDown() override { settings::OverrideForTest(nullptr); }

  std::wstring Url(const std::string& path) const { return server_.Url(path); }

  HttpTestServer server_;
  testsupport::TempFolder folder_;
  std::wstring target_;
  std::wstring pack_;
  CZrUpdWebFile file_;
  std::wstring failedUrl_;  // the run's failed URL
};

// --- DownloadToFile ---------------------------------------------------------------

TEST_F(DownloadTest, ThirdTrySucceedsAndTheFileHoldsOnlyItsBody) {
  server_.Expect("/f", Response::Status(500, "first body that must go"));
  server_.Expect("/f", Response::ResetAfter("second body", 3));
  server_.Expect("/f", Response::Ok("third"));
  EXPECT_HR(S_OK, transfer::DownloadToFile(&failedUrl_, Url("/f").c_str(), &file_));
  EXPECT_EQ("third", ReadFileBytes(target_));
  EXPECT_EQ(3u, server_.RequestCount());
  EXPECT_EQ(L"", failedUrl_);
}

TEST_F(DownloadTest, ThreeFailuresGiveTheLastResultAndNameTheUrl) {
  server_.Expect("/f", Response::Status(500), 2);
  server_.Expect("/f", Response::Status(404));
  const std::wstring url = Url("/f");
  EXPECT_HR(result::HttpStatus(404), transfer::DownloadToFile(&failedUrl_, url.c_str(), &file_));
  EXPECT_EQ(url, failedUrl_);
}

TEST_F(DownloadTest, FirstSuccessMakesNoOtherTryAndSendsKeepAlive) {
  server_.Expect("/f", Response::Ok("body"));
  EXPECT_HR(S_OK, transfer::DownloadToFile(nullptr, Url("/f").c_str(), &file_));
  ASSERT_EQ(1u, server_.RequestCount());
  EXPECT_EQ("Keep-Alive", server_.Requests()[0].Header("Connection"));
}

// --- DownloadPackToFile -----------------------------------------------------------

TEST_F(DownloadTest, PackIsDecodedIntoTheTargetAndDeleted) {
  const std::string manifest = "[update]\r\nversion=1\r\n";
  server_.Expect("/orbil/quick.pack", Response::Ok(Packed(manifest)));
  EXPECT_HR(S_OK, transfer::DownloadPackToFile(&failedUrl_, Url("/orbil/quick.pack").c_str(), &file_,
                                               static_cast<DWORD>(manifest.size())));
  EXPECT_EQ(manifest, ReadFileBytes(target_));
  EXPECT_FALSE(FileExists(pack_));
  EXPECT_EQ(target_, file_.Path());
  EXPECT_EQ(L"", failedUrl_);
}

// A pack that does not decode into its file leaves neither itself nor what
// the decoder began of the target: nothing of it may pass for a download
// later, nor keep the disk.
TEST_F(DownloadTest, APackThatDoesNotDecodeLeavesNothing) {
  struct Case {
    const char* what;
    std::string pack;
    DWORD expectedSize;
  };
  const Case cases[] = {
      {"not a zlib stream", "not a zlib stream", 0},
      {"more than the manifest's size", Packed("12345"), 4},
      {"less than the manifest's size", Packed("123"), 4},
      // An empty 200 where a pack was due must not install an empty file.
      {"an empty answer for a file of known size", "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(target_, "old");
    server_.Expect("/p", Response::Ok(c.pack));
    EXPECT_HR(E_FAIL, transfer::DownloadPackToFile(&failedUrl_, Url("/p").c_str(), &file_, c.expectedSize));
    EXPECT_FALSE(FileExists(pack_));
    EXPECT_FALSE(FileExists(target_));
    EXPECT_EQ(Url("/p"), failedUrl_);  // the report of the failure names the URL
    failedUrl_.clear();
  }
  EXPECT_EQ(4u, server_.RequestCount());  // a decode is not retried
}

TEST_F(DownloadTest, FailedPackDownloadDecodesNothing) {
  server_.Expect("/p", Response::Status(404), 3);
  EXPECT_HR(result::HttpStatus(404), transfer::DownloadPackToFile(&failedUrl_, Url("/p").c_str(), &file_, 0));
  EXPECT_FALSE(FileExists(target_));
  EXPECT_FALSE(FileExists(pack_));
  EXPECT_EQ(Url("/p"), failedUrl_);
}

TEST_F(DownloadTest, PackDownloadWithoutAWebFileIsRefused) {
  EXPECT_HR(E_INVALIDARG, transfer::DownloadPackToFile(&failedUrl_, L"http://127.0.0.1/p", nullptr, 0));
}

// --- The utility download ---------------------------------------------------------

TEST_F(DownloadTest, UtilityDownloadTellsTheHostEveryTry) {
  server_.Expect("/u", Response::Status(503));
  server_.Expect("/u", Response::Ok("body"));
  HostCallback host;
  Forwarder progress(&host);
  EXPECT_HR(S_OK, transfer::UtilityDownload(&progress, &host, Url("/u").c_str(), target_.c_str(), 0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "try 1", "end"}), host.calls);
  EXPECT_HR(S_OK, host.endResult);
  EXPECT_EQ("body", ReadFileBytes(target_));
  EXPECT_GT(host.progressCalls, 0);
}

TEST_F(DownloadTest, MatchingMd5EndsTheTries) {
  server_.Expect("/u", Response::Ok("payload"));
  HostCallback host;
  Forwarder progress(&host);
  EXPECT_HR(S_OK, transfer::UtilityDownload(&progress, &host, Url("/u").c_str(), target_.c_str(), 0,
                                            Md5Of("payload").c_str()));
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "end"}), host.calls);
}

TEST_F(DownloadTest, Md5IsComparedCaseSensitively) {
  server_.Expect("/u", Response::Ok("payload"), 3);
  HostCallback host;
  Forwarder progress(&host);
  EXPECT_HR(result::kMd5Mismatch, transfer::UtilityDownload(&progress, &host, Url("/u").c_str(), target_.c_str(), 0,
                                                            Upper(Md5Of("payload")).c_str()));
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "try 1", "try 2", "end"}), host.calls);
  EXPECT_HR(result::kMd5Mismatch, host.endResult);
}

TEST_F(DownloadTest, WrongBodyOnceThenTheRightOne) {
  server_.Expect("/u", Response::Ok("tampered"));
  server_.Expect("/u", Response::Ok("payload"));
  HostCallback host;
  Forwarder progress(&host);
  EXPECT_HR(S_OK, transfer::UtilityDownload(&progress, &host, Url("/u").c_str(), target_.c_str(), 0,
                                            Md5Of("payload").c_str()));
  EXPECT_EQ("payload", ReadFileBytes(target_));
}

TEST_F(DownloadTest, CancelOnTheFirstTryIsNotRetried) {
  server_.Expect("/u", Response::Ok(std::string(5000, 'c')));
  HostCallback host;
  host.cancelAtProgress = 1;
  Forwarder progress(&host);
  EXPECT_HR(result::kCancelled,
            transfer::UtilityDownload(&progress, &host, Url("/u").c_str(), target_.c_str(), 0, nullptr));
  EXPECT_EQ((std::vector<std::string>{"begin", "try 0", "end"}), host.calls);
  EXPECT_HR(result::kCancelled, host.endResult);
  EXPECT_EQ(1u, server_.RequestCount());
}

TEST_F(DownloadTest, UtilityPackIsCheckedAsDownloadedThenDecoded) {
  const std::string packed = Packed("decoded content");
  server_.Expect("/u.pack", Response::Ok(packed));
  HostCallback host;
  Forwarder progress(&host);
  EXPECT_HR(S_OK, transfer::UtilityDownload(&progress, &host, Url("/u.pack").c_str(), target_.c_str(), 1,
                                            Md5Of(packed).c_str()));
  EXPECT_EQ("decoded content", ReadFileBytes(target_));
  EXPECT_FALSE(FileExists(pack_));
}

TEST_F(DownloadTest, UtilityDownloadWithoutHostCallback) {
  server_.Expect("/u.pack", Response::Ok(Packed("message")));
  EXPECT_HR(S_OK, transfer::UtilityDownload(nullptr, nullptr, Url("/u.pack").c_str(), target_.c_str(), 1, nullptr));
  EXPECT_EQ("message", ReadFileBytes(target_));
}

TEST_F(DownloadTest, UtilityDownloadNeedsUrlAndPath) {
  EXPECT_HR(E_INVALIDARG, transfer::UtilityDownload(nullptr, nullptr, nullptr, target_.c_str(), 0, nullptr));
  EXPECT_HR(E_INVALIDARG, transfer::UtilityDownload(nullptr, nullptr, L"http://127.0.0.1/u", nullptr, 0, nullptr));
  EXPECT_EQ(0u, server_.RequestCount());
}

}  // namespace
