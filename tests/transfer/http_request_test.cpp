// One GET over each HTTP stack against the tests' own server on 127.0.0.1.

#include "transfer/http_request.h"

#include <wininet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/text_bytes.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/http_backend.h"
#include "transfer/proxy_settings.h"
#include "transfer/url_check.h"

namespace {

using testhttp::HttpTestServer;
using testhttp::Response;
using testsupport::RecordingSink;
using transfer::ForcedHttpStack;
using transfer::HttpGet;
using transfer::HttpRequestOptions;

bool IsConnectionStage(HRESULT hr) { return (static_cast<DWORD>(hr) & 0xFFFF0000u) == result::kHttpConnectionStage; }
bool IsWin32Failure(HRESULT hr) { return (static_cast<DWORD>(hr) & 0xFFFF0000u) == 0x80070000u; }

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

class Progress : public IZrDownloadCallback {
 public:
  int cancelAtCall = 0;  // 1-based call that answers 0; 0 never
  std::vector<std::pair<DWORD, DWORD>> calls;
  int OnProgress(DWORD totalLength, DWORD bytesSoFar) override {
    calls.emplace_back(totalLength, bytesSoFar);
    return static_cast<int>(calls.size()) == cancelAtCall ? 0 : 1;
  }
};

const char* StackName(ForcedHttpStack stack) { return stack == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet"; }

// Runs every case over both stacks. The loopback host passes the host check
// through an accepted suffix of its own; proxy cases keep the built-in
// domains and send them through the server as a proxy.
class HttpGetTest : public ::testing::TestWithParam<ForcedHttpStack> {
 protected:
  void SetUp() override {
    transfer::ForceHttpStackForTest(GetParam());
    transfer::ResetHostProxyForTest();
    testsupport::AcceptLoopbackHost();
    options_.keepAlive = 1;
  }
  void TearDown() override {
    settings::OverrideForTest(nullptr);
    transfer::ResetHostProxyForTest();
    transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice);
  }

  HRESULT Get(const std::string& path, IZrDownloadCallback* progress = nullptr) {
    return HttpGet(progress, options_, server_.Url(path).c_str(), &sink_);
  }

  void UseProxy(const std::wstring& host, const std::wstring& port) {
    options_.proxy.enabled = 1;
    options_.proxy.type = 1;
    options_.proxy.host = host;
    options_.proxy.port = port;
  }

  HttpTestServer server_;
  RecordingSink sink_;
  HttpRequestOptions options_;
};

TEST_P(HttpGetTest, DeliversTheBodyAndSendsTheRequestAsBuilt) {
  const std::string body = Pattern(5000);
  server_.Expect("/orbil/quick.pack?pid=a&ver=1", Response::Ok(body));
  EXPECT_HR(S_OK, Get("/orbil/quick.pack?pid=a&ver=1"));
  EXPECT_EQ(body, sink_.body);
  EXPECT_EQ(1, sink_.beginCalls);
  EXPECT_EQ(5000u, sink_.beganWith);
  EXPECT_EQ(std::vector<DWORD>{0}, sink_.seeks);
  EXPECT_EQ(1, sink_.endCalls);
  for (DWORD size : sink_.writeSizes) EXPECT_LE(size, 1024u);

  const auto requests = server_.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("GET", requests[0].method);
  EXPECT_EQ("/orbil/quick.pack?pid=a&ver=1", requests[0].target);
  EXPECT_EQ("HTTP/1.1", requests[0].version);
  EXPECT_EQ("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)", requests[0].Header("User-Agent"));
  EXPECT_EQ("5", requests[0].Header("Keep-Alive"));
  EXPECT_EQ("Keep-Alive", requests[0].Header("Connection"));
}

TEST_P(HttpGetTest, WithoutKeepAliveAsksToClose) {
  options_.keepAlive = 0;
  server_.Expect("/f", Response::Ok("x"));
  EXPECT_HR(S_OK, Get("/f"));
  const auto requests = server_.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_FALSE(requests[0].HasHeader("Keep-Alive"));
  EXPECT_EQ("Close", requests[0].Header("Connection"));
}

TEST_P(HttpGetTest, ResultIsWhatTheSinksBeginReturned) {
  sink_.beginResult = 1;
  server_.Expect("/f", Response::Ok("abc"));
  EXPECT_HR(1, Get("/f"));
  EXPECT_EQ("abc", sink_.body);
}

TEST_P(HttpGetTest, StatusOtherThan200FailsWithTheStatusAndNeverBeginsTheSink) {
  struct Case {
    int status;
    DWORD code;
  };
  for (const Case& c : {Case{404, 0xA0060194u}, Case{500, 0xA00601F4u}, Case{403, 0xA0060193u}}) {
    SCOPED_TRACE(c.status);
    RecordingSink sink;
    server_.Expect("/f", Response::Status(c.status, "not the file"));
    EXPECT_HR(static_cast<HRESULT>(c.code), HttpGet(nullptr, options_, server_.Url("/f").c_str(), &sink));
    EXPECT_EQ(0, sink.beginCalls);
    EXPECT_EQ(1, sink.endCalls);
  }
}

TEST_P(HttpGetTest, StatusThatIsNoHttpStatusIsAConnectionFailure) {
  // OR-ed into 0xA0060000, 65541 and 65540 would read as "cancelled" and
  // "MD5 mismatch": a server must not be able to forge either.
  for (int status : {0, 99, 1000, 65540, 65541, 70000}) {
    SCOPED_TRACE(status);
    RecordingSink sink;
    server_.Expect("/f", Response::Status(status, "odd"));
    const HRESULT hr = HttpGet(nullptr, options_, server_.Url("/f").c_str(), &sink);
    EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
    EXPECT_EQ(0, sink.beginCalls);
    EXPECT_EQ(1, sink.endCalls);
  }
}

TEST_P(HttpGetTest, RedirectIsNotFollowedPastTheHostCheck) {
  HttpTestServer elsewhere;  // a host the download must never reach
  const std::wstring target = elsewhere.Url("/evil");
  Response redirect = Response::Status(302);
  redirect.headers.emplace_back("Location", std::string(target.begin(), target.end()));
  server_.Expect("/f", redirect);
  EXPECT_HR(static_cast<HRESULT>(0xA006012Eu), Get("/f"));
  EXPECT_EQ(0, sink_.beginCalls);
  EXPECT_TRUE(elsewhere.Requests().empty());
}

// A response whose Content-Length header has the given text.
Response WithLengthText(const std::string& body, const std::string& lengthText) {
  Response response = Response::NoLength(body);
  response.headers.emplace_back("Content-Length", lengthText);
  return response;
}

TEST_P(HttpGetTest, ResponseWithoutANumericLengthIsRefused) {
  // Only ASCII digits that fit 32 bits are a length. Anything else fails as
  // a missing length does, before the sink is begun: read as 0 it would
  // pass an empty file as downloaded, read as its leading digits a part.
  const HRESULT missing = result::HttpConnectionStage(12150);  // header not found
  struct Case {
    const char* name;
    Response response;
  };
  const Case cases[] = {
      {"none", Response::NoLength("body")},
      {"chunked", Response::Chunked("a chunked body")},
      {"letters", WithLengthText("body", "abc")},
      {"empty", WithLengthText("body", "")},
      {"hexadecimal", WithLengthText("0123456789abcdef", "0x10")},
      {"escaped plus", WithLengthText("12345", "%2B5")},
      {"plus", WithLengthText("12345", "+5")},
      {"negative", WithLengthText("body", "-1")},
      {"digits then letters", WithLengthText("12345", "5abc")},
      {"two numbers", WithLengthText("12345", "5 5")},
      {"exponent", WithLengthText("body", "1e3")},
      {"over 32 bits", WithLengthText("body", "4294967296")},
      {"far over 32 bits", WithLengthText("body", "1844674407370955161600000000000000000004")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    server_.Expect("/f", c.response);
    EXPECT_HR(missing, HttpGet(nullptr, options_, server_.Url("/f").c_str(), &sink));
    EXPECT_EQ(0, sink.beginCalls);
    EXPECT_EQ(1, sink.endCalls);
  }
}

TEST_P(HttpGetTest, LengthIsReadFromItsDigits) {
  struct Case {
    const char* text;
    std::string body;
    DWORD length;
    HRESULT result;
  };
  const Case cases[] = {
      {"00005", "hello", 5, S_OK},
      {"0", "", 0, S_OK},
      // The largest length there is; the body ends long before it.
      {"4294967295", "x", 0xFFFFFFFFu, result::FromWin32(ERROR_HANDLE_EOF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingSink sink;
    server_.Expect("/f", WithLengthText(c.body, c.text));
    EXPECT_HR(c.result, HttpGet(nullptr, options_, server_.Url("/f").c_str(), &sink));
    EXPECT_EQ(1, sink.beginCalls);
    EXPECT_EQ(c.length, sink.beganWith);
    EXPECT_EQ(c.body, sink.body);
  }
}

TEST_P(HttpGetTest, BodyLongerThanItsLengthIsCut) {
  server_.Expect("/f", Response::LongBody("0123456789", 4));
  EXPECT_HR(S_OK, Get("/f"));
  EXPECT_EQ("0123", sink_.body);
  EXPECT_EQ(4u, sink_.beganWith);
}

TEST_P(HttpGetTest, BodyThatEndsBeforeItsLengthFails) {
  // What arrived is in the sink, but a short file must not count as done.
  server_.Expect("/f", Response::ShortBody("012345", 100));
  EXPECT_HR(result::FromWin32(ERROR_HANDLE_EOF), Get("/f"));
  EXPECT_EQ(100u, sink_.beganWith);
  EXPECT_EQ("012345", sink_.body);
  EXPECT_EQ(1, sink_.endCalls);
}

TEST_P(HttpGetTest, EmptyBodyBeginsWithZero) {
  server_.Expect("/f", Response::Ok(""));
  EXPECT_HR(S_OK, Get("/f"));
  EXPECT_EQ(1, sink_.beginCalls);
  EXPECT_EQ(0u, sink_.beganWith);
  EXPECT_TRUE(sink_.body.empty());
}

TEST_P(HttpGetTest, ProgressReportsTheRunningTotalUpToTheLength) {
  const std::string body = Pattern(3000);
  server_.Expect("/f", Response::Ok(body));
  Progress progress;
  EXPECT_HR(S_OK, Get("/f", &progress));
  ASSERT_FALSE(progress.calls.empty());
  DWORD previous = 0;
  for (const auto& call : progress.calls) {
    EXPECT_EQ(3000u, call.first);
    EXPECT_GT(call.second, previous);
    previous = call.second;
  }
  EXPECT_EQ(3000u, progress.calls.back().second);
}

TEST_P(HttpGetTest, ProgressAnsweringZeroCancelsAfterEndingTheSink) {
  // The server holds the rest of the body back until the client gives up.
  server_.Expect("/f", Response::StallAfter(Pattern(4096), 1024));
  Progress progress;
  progress.cancelAtCall = 1;
  EXPECT_HR(result::kCancelled, Get("/f", &progress));
  EXPECT_EQ(1u, progress.calls.size());
  EXPECT_EQ(1, sink_.endCalls);
}

TEST_P(HttpGetTest, SinkFailuresEndTheRequest) {
  struct Case {
    const char* name;
    HRESULT begin;
    HRESULT write;
  };
  for (const Case& c : {Case{"begin denied", E_ACCESSDENIED, S_OK}, Case{"write fails", S_OK, result::FromWin32(ERROR_DISK_FULL)}}) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    sink.beginResult = c.begin;
    sink.writeResult = c.write;
    server_.Optional("/f", Response::Ok(Pattern(2000)));
    EXPECT_HR(FAILED(c.begin) ? c.begin : c.write, HttpGet(nullptr, options_, server_.Url("/f").c_str(), &sink));
    EXPECT_EQ(1, sink.endCalls);
  }
}

TEST_P(HttpGetTest, SinkBeginWithAPlainFailureReadsAsConnectionFailure) {
  sink_.beginResult = E_FAIL;
  server_.Expect("/f", Response::Ok("abc"));
  const HRESULT hr = Get("/f");
  EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
}

TEST_P(HttpGetTest, ConnectionResetBeforeTheAnswerIsAConnectionFailure) {
  server_.Expect("/f", Response::Reset());
  const HRESULT hr = Get("/f");
  EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
  EXPECT_EQ(0, sink_.beginCalls);
  EXPECT_EQ(1, sink_.endCalls);
}

TEST_P(HttpGetTest, ServerClosingWithoutAnAnswerIsAConnectionFailure) {
  // No status line came, so there is no status to report.
  server_.Expect("/f", Response::CloseWithoutAnswer());
  const HRESULT hr = Get("/f");
  EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
  EXPECT_EQ(0, sink_.beginCalls);
  EXPECT_EQ(1, sink_.endCalls);
}

TEST_P(HttpGetTest, ConnectionResetInTheBodyFails) {
  server_.Expect("/f", Response::ResetAfter(Pattern(4000), 1500));
  const HRESULT hr = Get("/f");
  // A stack may see the reset as a read error or as an early end.
  EXPECT_TRUE(IsWin32Failure(hr)) << testsupport::HexCode(hr);
  EXPECT_LE(sink_.body.size(), 1500u);
  EXPECT_EQ(1, sink_.endCalls);
}

TEST_P(HttpGetTest, RefusedHostsNeverReachTheNetwork) {
  for (const std::wstring& url :
       {L"http://localhost:" + server_.PortText() + L"/f", std::wstring(L"not a url"), std::wstring()}) {
    SCOPED_TRACE(std::string(url.begin(), url.end()));
    RecordingSink sink;
    const HRESULT hr = HttpGet(nullptr, options_, url.empty() ? nullptr : url.c_str(), &sink);
    EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
    EXPECT_EQ(0, sink.beginCalls);
    EXPECT_EQ(1, sink.endCalls);
  }
  EXPECT_EQ(0u, server_.RequestCount());
}

TEST_P(HttpGetTest, NoSinkIsAnInvalidArgument) {
  EXPECT_HR(E_INVALIDARG, HttpGet(nullptr, options_, server_.Url("/f").c_str(), nullptr));
}

TEST_P(HttpGetTest, OptionsProxyCarriesTheAbsoluteUrl) {
  settings::OverrideForTest(nullptr);  // the built-in domains: only the proxy knows the way
  server_.EnableProxyMode();
  server_.Expect("/orbil/slow.pack", Response::Ok("through the proxy"));
  UseProxy(L"127.0.0.1", server_.PortText());
  EXPECT_HR(S_OK, HttpGet(nullptr, options_, L"http://files.orbil.com/orbil/slow.pack", &sink_));
  EXPECT_EQ("through the proxy", sink_.body);
  const auto requests = server_.Requests();
  ASSERT_EQ(1u, requests.size());
  // The default port may or may not be spelt out.
  EXPECT_TRUE(requests[0].target == "http://files.orbil.com/orbil/slow.pack" ||
              requests[0].target == "http://files.orbil.com:80/orbil/slow.pack")
      << requests[0].target;
  EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
}

// The host of an absolute request target: what a proxy would fetch from.
std::string TargetHost(const std::string& target) {
  const size_t start = target.find("://");
  if (start == std::string::npos) return std::string();
  const size_t end = target.find_first_of("/:?#", start + 3);
  return target.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

bool IsAcceptedTargetHost(const std::string& host) {
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* suffix : {".orbil.com", ".orbil.net", ".orbilcdn.com", ".orbil-update.com"}) {
    const std::string s = suffix;
    if (lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0) return true;
  }
  return false;
}

TEST_P(HttpGetTest, OnlyPlainHostsUnderAnAcceptedDomainReachTheProxy) {
  // A proxy fetches from whatever host the request line names, so anything
  // before the accepted suffix that is not part of a plain DNS name (a
  // blank, a line break, a backslash, an escape, a character the ANSI code
  // page turns into "/", "?" or "#") must stop the request before it is
  // sent. So must credentials or a port that is not a plain number.
  settings::OverrideForTest(nullptr);  // the built-in domains
  server_.EnableProxyMode();
  server_.SetFallback(Response::Ok("fetched"));
  UseProxy(L"127.0.0.1", server_.PortText());
  struct Case {
    const wchar_t* url;
    bool accepted;
  };
  const Case cases[] = {
      {L"http://files.orbil.com/f", true},
      {L"http://FILES.Orbil.COM:8080/f", true},
      {L"http://a-b.c9.orbil.net/f?x=1", true},
      {L"http://evil.com/f", false},
      {L"http://evil.com\xFF0F.orbil.com/f", false},  // fullwidth solidus
      {L"http://evil.com\xFF1F.orbil.com/f", false},  // fullwidth question mark
      {L"http://evil.com\xFF03.orbil.com/f", false},  // fullwidth number sign
      {L"http://evil.com\r\nInjected: yes\r\n.orbil.com/f", false},
      {L"http://evil.com .orbil.com/f", false},
      {L"http://evil.com\t.orbil.com/f", false},
      {L"http://evil.com\\.orbil.com/f", false},
      {L"http://evil.com%2F.orbil.com/f", false},
      {L"http://evil.com%20.orbil.com/f", false},
      {L"http://evil.com;.orbil.com/f", false},
      {L"http://\x00E9vil.orbil.com/f", false},  // not ASCII
      {L"http://evil..orbil.com/f", false},
      {L"http://-evil.orbil.com/f", false},
      {L"http://evil-.orbil.com/f", false},
      {L"http://files.orbil.com./f", false},
      {L"http://evil.com@files.orbil.com/f", false},
      {L"http://user:secret@files.orbil.com/f", false},
      {L"http://files.orbil.com@evil.com/f", false},
      {L"http://files.orbil.com:80abc/f", false},
      {L"http://files.orbil.com:+80/f", false},
      {L"http://files.orbil.com:0x50/f", false},
      {L"http://files.orbil.com:/f", false},
      {L"http://files.orbil.com:99999/f", false},
      {L"http://files.orbil.com: 80/f", false},
  };
  // What any host outside the accepted domains gets.
  const HRESULT outside = result::HttpConnectionStage(ERROR_INTERNET_INVALID_URL);
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::Visible(c.url));
    const size_t before = server_.RequestCount();
    RecordingSink sink;
    const HRESULT hr = HttpGet(nullptr, options_, c.url, &sink);
    if (c.accepted) {
      EXPECT_HR(S_OK, hr);
      EXPECT_EQ("fetched", sink.body);
      EXPECT_EQ(before + 1, server_.RequestCount());
    } else {
      // A URL that the system cannot even split fails with the splitter's
      // own error, at the same stage.
      if (transfer::SplitUrl(c.url).valid) {
        EXPECT_HR(outside, hr);
      }
      EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
      EXPECT_EQ(0, sink.beginCalls);
      EXPECT_EQ(before, server_.RequestCount());
    }
  }
  for (const auto& request : server_.Requests()) {
    EXPECT_TRUE(IsAcceptedTargetHost(TargetHost(request.target))) << request.target;
  }
}

TEST_P(HttpGetTest, HostProxyServesWhenTheOptionsNameNone) {
  settings::OverrideForTest(nullptr);
  server_.EnableProxyMode();
  server_.Expect("/x", Response::Ok("host proxy"));
  const std::wstring port = server_.PortText();
  const ProxySettings host{1, 0, 0, L"", L"", L"127.0.0.1", port.c_str()};
  transfer::SetHostProxy(&host);
  // A file entry with a host but no port yields to the host proxy.
  UseProxy(L"192.0.2.1", L"");
  EXPECT_HR(S_OK, HttpGet(nullptr, options_, L"http://a.orbil.net/x", &sink_));
  EXPECT_EQ("host proxy", sink_.body);
}

TEST_P(HttpGetTest, DisabledHostProxyMeansDirect) {
  const ProxySettings host{0, 1, 0, L"", L"", L"192.0.2.1", L"8080"};
  transfer::SetHostProxy(&host);
  server_.Expect("/f", Response::Ok("direct"));
  EXPECT_HR(S_OK, Get("/f"));
  EXPECT_EQ("direct", sink_.body);
}

TEST_P(HttpGetTest, ProxyCredentialsAreSentUnlessValidateIsZero) {
  settings::OverrideForTest(nullptr);
  struct Case {
    LONG validate;
    bool sent;
  };
  for (const Case& c : {Case{-1, true}, Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.validate);
    HttpTestServer proxy;
    proxy.EnableProxyMode("proxyuser", "s3cret");
    proxy.Optional("/f", Response::Ok("authorised"));
    HttpRequestOptions options;
    options.keepAlive = 1;
    options.proxy.enabled = 1;
    options.proxy.host = L"127.0.0.1";
    options.proxy.port = proxy.PortText();
    options.proxy.validate = c.validate;
    options.proxy.user = L"proxyuser";
    options.proxy.password = L"s3cret";
    RecordingSink sink;
    const HRESULT hr = HttpGet(nullptr, options, L"http://dl.orbil.com/f", &sink);
    bool sawCredentials = false;
    for (const auto& request : proxy.Requests()) {
      if (request.HasHeader("Proxy-Authorization")) sawCredentials = true;
    }
    EXPECT_EQ(c.sent, sawCredentials);
    if (c.sent) {
      EXPECT_HR(S_OK, hr);
      EXPECT_EQ("authorised", sink.body);
    } else {
      EXPECT_HR(static_cast<HRESULT>(0xA0060197u), hr);  // the proxy's 407
    }
  }
}

TEST_P(HttpGetTest, ProxyTextTooLongIsRefusedBeforeConnecting) {
  UseProxy(std::wstring(255, L'p'), L"12345");  // 261 characters with the colon
  server_.Optional("/f", Response::Ok("no"));
  const HRESULT hr = Get("/f");
  EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
  EXPECT_EQ(0u, server_.RequestCount());
}

TEST_P(HttpGetTest, FailuresThenSuccessAnswerEachRequestAfresh) {
  server_.Expect("/f", Response::Status(503), 2);
  server_.Expect("/f", Response::Ok("third time"));
  EXPECT_HR(static_cast<HRESULT>(0xA00601F7u), Get("/f"));
  EXPECT_HR(static_cast<HRESULT>(0xA00601F7u), Get("/f"));
  EXPECT_HR(S_OK, Get("/f"));
  EXPECT_EQ("third time", sink_.body);
}

INSTANTIATE_TEST_SUITE_P(BothStacks, HttpGetTest,
                         ::testing::Values(ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet),
                         [](const ::testing::TestParamInfo<ForcedHttpStack>& info) { return StackName(info.param); });

TEST(HttpGetWithoutStack, FailsAtTheConnectionStage) {
  transfer::ForceHttpStackForTest(ForcedHttpStack::kNone);
  HttpTestServer server;
  RecordingSink sink;
  settings::Values values;
  values.acceptedDomains = {L".0.0.1"};
  settings::OverrideForTest(&values);
  const HRESULT hr = HttpGet(nullptr, HttpRequestOptions{}, server.Url("/f").c_str(), &sink);
  settings::OverrideForTest(nullptr);
  transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice);
  EXPECT_TRUE(IsConnectionStage(hr)) << testsupport::HexCode(hr);
  EXPECT_EQ(1, sink.endCalls);
}

}  // namespace
