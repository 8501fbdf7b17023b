// Requests over one set of connections: one session and one connection
// handle per server, kept from one request to the next; a kept connection
// that the server closed in the meantime is opened again once, without the
// caller noticing, and only once.

#include "transfer/http_connections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/result.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/counting_http_api.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/http_request.h"

namespace {

using testhttp::Response;
using transfer::ForcedHttpStack;

class HttpConnectionsTest : public ::testing::TestWithParam<ForcedHttpStack> {
 protected:
  HttpConnectionsTest() : counted_(GetParam()) {
    testsupport::AcceptLoopbackHost();
    options_.keepAlive = 1;
    server_.KeepConnectionsOpen(true);
  }
  ~HttpConnectionsTest() override { testsupport::RestoreBuiltInSettings(); }

  HRESULT Get(const std::string& path, std::string* body = nullptr, transfer::HttpConnections* set = nullptr) {
    testsupport::RecordingSink sink;
    const HRESULT hr = transfer::HttpGet(nullptr, options_, server_.Url(path).c_str(), &sink,
                                         set != nullptr ? set : &connections_, nullptr, nullptr);
    if (body != nullptr) *body = sink.body;
    return hr;
  }

  testsupport::CountingHttpApi counted_;
  testhttp::HttpTestServer server_;
  transfer::HttpRequestOptions options_;
  transfer::HttpConnections connections_;
};

TEST_P(HttpConnectionsTest, OneSessionAndOneConnectionServeOneRequestAfterAnother) {
  server_.Expect("/a", Response::Ok("first"));
  server_.Expect("/b", Response::Ok("second"));
  server_.Expect("/a", Response::Status(404));
  server_.Expect("/c", Response::Ok("third"));
  std::string body;
  EXPECT_HR(S_OK, Get("/a", &body));
  EXPECT_HR(S_OK, Get("/b", &body));
  EXPECT_EQ("second", body);
  // An answer by its status leaves the connection as it was.
  EXPECT_HR(result::HttpStatus(404), Get("/a"));
  EXPECT_HR(S_OK, Get("/c", &body));
  EXPECT_EQ("third", body);
  EXPECT_EQ(1, counted_.Sessions());
  EXPECT_EQ(1, counted_.Connections());
}

TEST_P(HttpConnectionsTest, AKeptConnectionTheServerClosedIsOpenedAgainOnce) {
  server_.Expect("/a", Response::Ok("first"));
  server_.Expect("/b", Response::CloseWithoutAnswer());
  server_.Expect("/b", Response::Ok("second"));
  std::string body;
  EXPECT_HR(S_OK, Get("/a"));
  EXPECT_HR(S_OK, Get("/b", &body));
  EXPECT_EQ("second", body);
  EXPECT_EQ(1, counted_.Sessions());
  // Opened again by the request, or by the stack itself before it (Wine's
  // WinINet sends a request once more by itself over a new connection).
  EXPECT_LE(counted_.Connections(), 2);
}

// A server that closes every kept connection as the request comes: the
// request opens one connection more, once, and then fails as it would.
TEST_P(HttpConnectionsTest, AConnectionClosedAgainIsNotOpenedAThirdTime) {
  server_.Expect("/a", Response::Ok("first"));
  server_.Route("/b", Response::CloseWithoutAnswer());
  EXPECT_HR(S_OK, Get("/a"));
  const HRESULT hr = Get("/b");
  EXPECT_TRUE((static_cast<DWORD>(hr) & 0xFFFF0000u) == result::kHttpConnectionStage) << std::hex << hr;
  EXPECT_EQ(2, counted_.Connections());
  EXPECT_EQ(1, counted_.Sessions());
}

// A request over a connection of its own that fails so is not sent again:
// there was no earlier request the server could have closed it after.
TEST_P(HttpConnectionsTest, AFreshConnectionThatFailsIsNotOpenedAgain) {
  server_.Expect("/a", Response::CloseWithoutAnswer());
  EXPECT_TRUE(FAILED(Get("/a")));
  EXPECT_EQ(1u, server_.RequestCount());
  EXPECT_EQ(1, counted_.Connections());
}

INSTANTIATE_TEST_SUITE_P(BothStacks, HttpConnectionsTest,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) {
                           return std::string(info.param == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet");
                         });

}  // namespace
