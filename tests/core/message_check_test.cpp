// The message check against the tests' HTTP server: the pack is fetched with
// the channel and version in the query, decoded into
// Data\Log\update\message.ini and handed to the host's message sink.

#include "core/message_check.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/com_object.h"
#include "core/product_version.h"
#include "core/run_preparation.h"
#include "core/upd_policy.h"
#include "foundation/files/path_string.h"
#include "product/folder_security.h"
#include "product/install_stc.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/recording_sinks.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"
#include "transfer/request_timeout.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;
using testsupport::PlainMessageSink;

const std::string kMessageIni = "[main]\r\nmodule=notice\r\n[notice]\r\ntitle=Hello\r\n";
const char kQuery[] = "?pid=h_lvse&ver=5.6.7.8&oem=h_lvse";

// A policy object whose worker side the check reports through, the server
// as the update server, the plain product's channel key emptied and the
// product version fixture in place.
class MessageCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::AcceptLoopbackHost(server_.Url(""));
    ForgetInstallStcForTest();
    UseProductVersionFolderForTest(path::Join(folders::HostFolder(), L"version_fixtures"));
    ::DeleteFileW(MessageManifestPath().c_str());
    policy_ = new VComObject<CUpdPolicy>();
    policy_->AddRef();
    policy_->SetCallbacks(nullptr, &sink_);
  }
  void TearDown() override {
    policy_->Release();
    ::DeleteFileW(MessageManifestPath().c_str());
    UseProductVersionFolderForTest(L"");
    ForgetInstallStcForTest();
    testsupport::RestoreBuiltInSettings();
  }

  IUpdThreadOwner& Owner() { return policy_->ThreadOwner(); }

  HttpTestServer server_;
  testsupport::TempFolder noPartnerFolder_;
  testsupport::ScopedPartnerFolder noPartner_{noPartnerFolder_.path()};
  testsupport::RegistryKeyFixture coop_{HKEY_LOCAL_MACHINE, L"Software\\Orbil\\Coop"};
  testsupport::RecordingMessageSink sink_;
  VComObject<CUpdPolicy>* policy_ = nullptr;
};

// An elevated process keeps it in its download folder, where the host's run
// finds it as the check left it; one that is not keeps it in the data
// root's log folder.
TEST_F(MessageCheckTest, TargetLiesInTheWorkFolderWhenElevatedElseInTheLogFolder) {
  std::wstring downloads;
  ASSERT_HR(S_OK, RunDownloadFolder(nullptr, &downloads));
  EXPECT_EQ(path::Join(downloads, L"message.ini"), MessageManifestPath());

  struct NotElevated final : folders::IFolderSecurity {
    bool ProcessIsElevated() override { return false; }
    DWORD CreateFolder(const std::wstring&, const std::wstring&) override { return ERROR_ACCESS_DENIED; }
    DWORD Describe(const std::wstring&, folders::FolderDescription*) override { return ERROR_ACCESS_DENIED; }
    DWORD RemoveFolder(const std::wstring&) override { return ERROR_ACCESS_DENIED; }
    DWORD MoveAside(const std::wstring&, const std::wstring&) override { return ERROR_ACCESS_DENIED; }
  } notElevated;
  folders::SetFolderSecurityForTest(&notElevated);
  EXPECT_EQ(path::Join(folders::LogFolder(), L"update\\message.ini"), MessageManifestPath());
  folders::SetFolderSecurityForTest(nullptr);
}

TEST_F(MessageCheckTest, DecodedManifestAndResultReachTheSink) {
  server_.Expect("", Response::Ok(testsupport::Packed(kMessageIni)));
  EXPECT_HR(S_OK, MessageCheck(Owner()));

  ASSERT_EQ(1u, server_.RequestCount());
  EXPECT_EQ(std::string("/orbil/msg.pack") + kQuery, server_.Requests()[0].target);
  const auto manifests = sink_.Manifests();
  ASSERT_EQ(1u, manifests.size());
  EXPECT_EQ(MessageManifestPath(), manifests[0].path);
  EXPECT_HR(S_OK, manifests[0].result);
  EXPECT_EQ(kMessageIni, manifests[0].content);
  EXPECT_FALSE(testsupport::FileExists(MessageManifestPath() + L".pack"));
}

TEST_F(MessageCheckTest, FailedDownloadReachesTheSinkWithTheTargetAndTheCode) {
  // Three tries, then the HTTP status as the engine's code.
  server_.Expect("", Response::Status(404), 3);
  const HRESULT expected = static_cast<HRESULT>(0xA0060000u | 404u);
  EXPECT_HR(expected, MessageCheck(Owner()));
  const auto manifests = sink_.Manifests();
  ASSERT_EQ(1u, manifests.size());
  EXPECT_FALSE(manifests[0].nullPath);
  EXPECT_EQ(MessageManifestPath(), manifests[0].path);
  EXPECT_HR(expected, manifests[0].result);
}

// A server that stops sending: Stop ends the check's download as it ends
// the update runs' (within a fraction of a second, not at the request's
// time-out), and nothing of the pack stays.
TEST_F(MessageCheckTest, StopEndsADownloadThatStalls) {
  transfer::SetRequestTimeoutForTest(5000);
  server_.Expect("", Response::StallAfter(testsupport::Packed(kMessageIni), 4));
  std::thread stopper([this] {
    for (int i = 0; i < 500 && server_.RequestCount() == 0; ++i) ::Sleep(10);
    ::Sleep(100);
    policy_->Stop();
  });
  const HRESULT hr = MessageCheck(Owner());
  stopper.join();
  transfer::SetRequestTimeoutForTest(0);
  EXPECT_HR(ORBIL_E_CANCELLED, hr);
  const auto manifests = sink_.Manifests();
  ASSERT_EQ(1u, manifests.size());
  EXPECT_HR(ORBIL_E_CANCELLED, manifests[0].result);
  EXPECT_FALSE(testsupport::FileExists(MessageManifestPath()));
  EXPECT_FALSE(testsupport::FileExists(MessageManifestPath() + L".pack"));
}

TEST_F(MessageCheckTest, PartnerUrlForTheMessagePack) {
  testsupport::PartnerDouble partner;
  ASSERT_TRUE(partner.IsLoaded());
  partner.SetAnswer(25, server_.Url("/partner/notices.pack"));
  // The quick and slow ids do not matter to the message check.
  partner.SetAnswer(26, server_.Url("/partner/slow.pack"));
  partner.SetAnswer(27, server_.Url("/partner/quick.pack"));
  server_.Expect("", Response::Ok(testsupport::Packed(kMessageIni)));
  EXPECT_HR(S_OK, MessageCheck(Owner()));
  ASSERT_EQ(1u, server_.RequestCount());
  EXPECT_EQ(std::string("/partner/notices.pack") + kQuery, server_.Requests()[0].target);
}

TEST_F(MessageCheckTest, WithoutASinkNothingIsCalled) {
  policy_->SetCallbacks(nullptr, nullptr);
  server_.Expect("", Response::Ok(testsupport::Packed(kMessageIni)));
  EXPECT_HR(S_OK, MessageCheck(Owner()));
  EXPECT_TRUE(sink_.Manifests().empty());
}

TEST_F(MessageCheckTest, OutOfMemoryIsReportedWithoutAPath) {
  PlainMessageSink plain;
  policy_->SetCallbacks(nullptr, &plain);
  HRESULT hr = S_OK;
  {
    testsupport::AllocationsFail fail;
    hr = MessageCheck(Owner());
  }
  EXPECT_HR(E_OUTOFMEMORY, hr);
  EXPECT_EQ(1, plain.calls);
  EXPECT_TRUE(plain.nullPath);
  EXPECT_HR(E_OUTOFMEMORY, plain.result);
  EXPECT_EQ(0u, server_.RequestCount());
}

}  // namespace
