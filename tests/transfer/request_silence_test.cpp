// A request of a run that hears nothing from its server is given up with
// the time-out's own code, over both stacks, direct and through a proxy,
// before the answer and within its body; its caller hears that it waits at
// every notice step before. The silence is shortened through the seam (and
// the stacks keep their own, longer time-outs, which under some
// configurations they do not keep to).

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/base/result.h"
#include "tests/doubles/http_test_server.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/loopback_settings.h"
#include "tests/transfer/http_recording_sink.h"
#include "transfer/http_backend.h"
#include "transfer/request_timeout.h"
#include "transfer/stoppable_get.h"

namespace {

using testhttp::Response;
using transfer::ForcedHttpStack;

constexpr DWORD kLimitMs = 900;
constexpr DWORD kNoticeMs = 300;

class Notices final : public transfer::ISilenceListener {
 public:
  void OnSilence(const wchar_t* url, DWORD silentMs) override {
    heard.push_back(silentMs);
    lastUrl = url;
  }
  std::vector<DWORD> heard;
  std::wstring lastUrl;
};

struct SilenceCase {
  ForcedHttpStack stack;
  bool proxy;
  bool inBody;
};

class RequestSilence : public ::testing::TestWithParam<SilenceCase> {
 protected:
  RequestSilence() {
    transfer::ForceHttpStackForTest(GetParam().stack);
    testsupport::AcceptLoopbackHost();
    transfer::SetSilenceForTest(kLimitMs, kNoticeMs);
    options_.keepAlive = 1;
  }
  ~RequestSilence() override {
    transfer::SetSilenceForTest(0, 0);
    testsupport::RestoreBuiltInSettings();
    transfer::ForceHttpStackForTest(ForcedHttpStack::kProcessChoice);
  }

  testhttp::HttpTestServer server_;
  transfer::HttpRequestOptions options_;
};

TEST_P(RequestSilence, EndsWithTheTimeOutsCodeAfterTheCallerHeardItWaits) {
  const SilenceCase& c = GetParam();
  std::wstring url = server_.Url("/orbil/quick.pack");
  if (c.proxy) {
    server_.EnableProxyMode();
    options_.proxy.enabled = 1;
    options_.proxy.type = 1;
    options_.proxy.host = L"127.0.0.1";
    options_.proxy.port = server_.PortText();
    url = L"http://update.orbil.com/orbil/quick.pack";
  }
  server_.Route("/orbil/quick.pack",
                c.inBody ? Response::StallAfter(std::string(5000, 'p'), 1500) : Response::Silent());
  transfer::RequestThread thread;
  Notices notices;
  thread.SetSilenceListener(&notices);
  testsupport::RecordingSink sink;
  transfer::AnswerFacts facts;

  const auto start = std::chrono::steady_clock::now();
  const HRESULT hr = thread.Get(nullptr, options_, url.c_str(), &sink, nullptr, &facts);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  EXPECT_HR(c.inBody ? HRESULT_FROM_WIN32(transfer::kTimeoutError) : result::HttpConnectionStage(transfer::kTimeoutError),
            hr);
  EXPECT_GE(took, static_cast<long long>(kLimitMs));
  EXPECT_LT(took, 8000);  // far below the stacks' own 20 s
  EXPECT_EQ((std::vector<DWORD>{kNoticeMs, 2 * kNoticeMs}), notices.heard);
  EXPECT_EQ(url, notices.lastUrl);
  EXPECT_EQ(1, sink.endCalls);
  EXPECT_EQ(c.inBody, facts.begun);
  if (c.inBody) {
    EXPECT_EQ(sink.body.size(), facts.received);
  }
}

// Bytes that keep coming, however slowly, are no silence: a body that
// takes longer than the limit, coming a piece every third of a notice step.
// (Wine's stacks hand a read over only when its buffer of 1,024 bytes is
// full, so each piece fills one.)
TEST(RequestSilenceDrip, ABodyThatKeepsComingIsNoSilence) {
  testsupport::AcceptLoopbackHost();
  transfer::SetSilenceForTest(kLimitMs, kNoticeMs);
  testhttp::HttpTestServer server;
  Response drip = Response::Drip(std::string(16 * 1024, 'd'), 0, kNoticeMs / 3);
  drip.dripBytes = 1024;
  server.Route("/f", drip);
  transfer::RequestThread thread;
  Notices notices;
  thread.SetSilenceListener(&notices);
  testsupport::RecordingSink sink;
  transfer::HttpRequestOptions options;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_HR(S_OK, thread.Get(nullptr, options, server.Url("/f").c_str(), &sink));
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLimitMs));
  EXPECT_EQ(16u * 1024, sink.body.size());
  transfer::SetSilenceForTest(0, 0);
  testsupport::RestoreBuiltInSettings();
}

std::vector<SilenceCase> Cases() {
  std::vector<SilenceCase> cases;
  for (ForcedHttpStack stack : {ForcedHttpStack::kWinHttp, ForcedHttpStack::kWinInet}) {
    for (bool proxy : {false, true}) {
      for (bool inBody : {false, true}) cases.push_back({stack, proxy, inBody});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Ways, RequestSilence, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) {
                           return std::string(info.param.stack == ForcedHttpStack::kWinHttp ? "WinHttp" : "WinInet") +
                                  (info.param.proxy ? "ThroughAProxy" : "Direct") +
                                  (info.param.inBody ? "WithinTheBody" : "BeforeTheAnswer");
                         });

}  // namespace
