// The test server itself reports what a test did not expect.

#include "tests/doubles/http_test_server.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "foundation/base/settings.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/http_request.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;

// The override has to be in place during HttpGet and is cleared before `values`, the local it
// points to, goes out of scope. The received body is dropped; callers see the HRESULT alone.
HRESULT Fetch(const HttpTestServer& server, const std::string& path) {
  settings::Values values;
  values.acceptedDomains = {L".0.0.1"};
  settings::OverrideForTest(&values);
  testsupport::RecordingSink sink;
  const HRESULT hr = transfer::HttpGet(nullptr, transfer::HttpRequestOptions{}, server.Url(path).c_str(), &sink);
  settings::OverrideForTest(nullptr);
  return hr;
}

// The server must live and die inside this function: an entry that was never asked for can be
// reported at destruction at the earliest, and that has to happen within the statement
// EXPECT_NONFATAL_FAILURE watches.
void UnusedEntry() {
  HttpTestServer server;
  server.Expect("/never", Response::Ok("x"));
}

void UnexpectedRequest() {
  HttpTestServer server;
  Fetch(server, "/surprise");
}

// Optional, not Expect: the entry stays unused, and a second failure for it would break
// EXPECT_NONFATAL_FAILURE, which wants exactly one.
void WrongPath() {
  HttpTestServer server;
  server.Optional("/right", Response::Ok("x"));
  Fetch(server, "/wrong");
}

void NotAProxyRequest() {
  HttpTestServer server;
  server.EnableProxyMode();
  server.Optional("", Response::Ok("x"));
  Fetch(server, "/direct");
}

TEST(HttpTestServer, FailsTheTestOnWhatTheScriptDidNotSay) {
  // The macro catches failures raised on the current thread, so a report made on another thread
  // would not count here.
  EXPECT_NONFATAL_FAILURE(UnusedEntry(), "\"/never\" never came");
  EXPECT_NONFATAL_FAILURE(UnexpectedRequest(), "unexpected request: GET /surprise");
  EXPECT_NONFATAL_FAILURE(WrongPath(), "request for \"/wrong\" while \"/right\" was expected");
  EXPECT_NONFATAL_FAILURE(NotAProxyRequest(), "without an absolute URI");
}

TEST(HttpTestServer, FallbackAndOptionalEntriesAreNoFailure) {
  HttpTestServer server;
  server.Optional("/maybe", Response::Ok("x"));
  server.SetFallback(Response::Status(503));
  // The low word is the HTTP status: 0x1F7 is 503.
  EXPECT_EQ(static_cast<HRESULT>(0xA00601F7u), Fetch(server, "/other"));
  EXPECT_EQ(1u, server.RequestCount());
}

TEST(HttpTestServer, RoutesAnswerWhatTheScriptDoesNotTake) {
  HttpTestServer server;
  server.Route("/standing", Response::Status(503));
  server.Expect("/standing", Response::Ok("x"));
  EXPECT_EQ(S_OK, Fetch(server, "/standing"));  // the script's entry first
  // A route is not used up by answering, unlike the script's entry.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<HRESULT>(0xA00601F7u), Fetch(server, "/standing"));
  server.ClearRoutes();
  // Without a fallback the next request would count as unexpected; 0x194 is 404.
  server.SetFallback(Response::Status(404));
  EXPECT_EQ(static_cast<HRESULT>(0xA0060194u), Fetch(server, "/standing"));
}

TEST(HttpTestServer, RefusedUrlNamesAPortWhereNothingListens) {
  HttpTestServer server;
  const std::wstring url = server.RefusedUrl("/x");
  EXPECT_EQ(url, server.RefusedUrl("/x"));  // the same port while the server lives
  EXPECT_NE(server.Url("/x"), url);
  // Fetch cannot serve here because it builds its address with Url, which names the listening
  // port.
  settings::Values values;
  values.acceptedDomains = {L".0.0.1"};
  settings::OverrideForTest(&values);
  testsupport::RecordingSink sink;
  const HRESULT hr = transfer::HttpGet(nullptr, transfer::HttpRequestOptions{}, url.c_str(), &sink);
  settings::OverrideForTest(nullptr);
  EXPECT_EQ(static_cast<HRESULT>(0xA0052EFDu), hr);  // ERROR_WINHTTP_CANNOT_CONNECT
  EXPECT_EQ(0u, server.RequestCount());
}

TEST(HttpTestServer, BasicCredentialsAreBase64OfUserColonPassword) {
  EXPECT_EQ("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", testhttp::BasicCredentials("Aladdin", "open sesame"));
  // "a:b" is three bytes and so needs no padding; with an empty password the colon stays, giving
  // "ab:".
  EXPECT_EQ("Basic YTpi", testhttp::BasicCredentials("a", "b"));
  EXPECT_EQ("Basic YWI6", testhttp::BasicCredentials("ab", ""));
}

}  // namespace
