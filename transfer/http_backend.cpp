#include "transfer/http_backend.h"

#include <windows.h>

#include <atomic>


namespace transfer {
namespace {

std::atomic<ForcedHttpStack> g_forced{ForcedHttpStack::kProcessChoice};
std::atomic<const WinHttpApi*> g_testWinHttp{nullptr};
std::atomic<const WinInetApi*> g_testWinInet{nullptr};

HttpBackend WinHttpBackend() {
  HttpBackend backend;
  const WinHttpApi* test = g_testWinHttp.load();
  const WinHttpApi& api = test != nullptr ? *test : ProcessWinHttpApi();
  backend.loaded = IsBound(api);
  backend.useWinHttp = true;
  backend.winHttp = &api;
  return backend;
}

HttpBackend WinInetBackend() {
  HttpBackend backend;
  const WinInetApi* test = g_testWinInet.load();
  const WinInetApi& api = test != nullptr ? *test : ProcessWinInetApi();
  backend.loaded = IsBound(api);
  backend.useWinHttp = false;
  backend.winInet = &api;
  return backend;
}

const HttpBackend& ProcessChoice() {
  // The initialisation of a function-local static is the once-guard: a
  // second thread waits until the first has chosen.
  static const HttpBackend choice = [] {
    const HttpBackend winHttp = WinHttpBackend();
    // A partly bound WinHTTP stays loaded; WinINet is loaded only when
    // WinHTTP is not complete.
    return winHttp.loaded ? winHttp : WinInetBackend();
  }();
  return choice;
}

}  // namespace

HttpBackend CurrentHttpBackend() {
  switch (g_forced.load()) {
    case ForcedHttpStack::kWinHttp:
      return WinHttpBackend();
    case ForcedHttpStack::kWinInet:
      return WinInetBackend();
    case ForcedHttpStack::kNone:
      return HttpBackend{};
    case ForcedHttpStack::kProcessChoice:
      break;
  }
  return ProcessChoice();
}

std::wstring SystemFolderFile(const wchar_t* fileName) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();  // loading "" then fails
  return std::wstring(folder, length) + fileName;
}

void ForceHttpStackForTest(ForcedHttpStack stack) { g_forced.store(stack); }

void SetHttpApisForTest(const WinHttpApi* winHttp, const WinInetApi* winInet) {
  g_testWinHttp.store(winHttp);
  g_testWinInet.store(winInet);
}

}  // namespace transfer
