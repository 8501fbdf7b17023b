// The waits a WinHTTP request is given: 20 s at each step as built, and only
// the tests' seam changes them.

#include "transfer/request_timeout.h"

#include <gtest/gtest.h>

#include <array>

#include "transfer/http_adapter.h"
#include "transfer/http_backend.h"
#include "transfer/winhttp_api.h"

namespace {

std::array<int, 4> g_timeouts = {};
decltype(&::WinHttpSetTimeouts) g_systemSetTimeouts = nullptr;

BOOL WINAPI RecordTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive) {
  g_timeouts = {resolve, connect, send, receive};
  return g_systemSetTimeouts(handle, resolve, connect, send, receive);
}

// The waits a session of the system's WinHTTP is opened with.
std::array<int, 4> SessionTimeouts() {
  const transfer::HttpBackend backend = transfer::CurrentHttpBackend();
  EXPECT_NE(nullptr, backend.winHttp);
  if (backend.winHttp == nullptr) return {};
  const transfer::WinHttpApi& system = *backend.winHttp;
  transfer::WinHttpApi api;
  api.Open = system.Open;
  api.CloseHandle = system.CloseHandle;
  api.SetTimeouts = RecordTimeouts;
  g_systemSetTimeouts = system.SetTimeouts;
  g_timeouts = {};
  const std::unique_ptr<transfer::HttpStackAdapter> http = transfer::MakeWinHttpAdapter(api);
  EXPECT_EQ(S_OK, http->OpenSession(L"test", nullptr));
  http->Close();
  return g_timeouts;
}

TEST(RequestTimeout, TwentySecondsAtEveryStepUnlessATestSaysOtherwise) {
  EXPECT_EQ((std::array<int, 4>{20000, 20000, 20000, 20000}), SessionTimeouts());
  transfer::SetRequestTimeoutForTest(150);
  EXPECT_EQ((std::array<int, 4>{150, 150, 150, 150}), SessionTimeouts());
  transfer::SetRequestTimeoutForTest(0);
  EXPECT_EQ((std::array<int, 4>{20000, 20000, 20000, 20000}), SessionTimeouts());
}

}  // namespace
