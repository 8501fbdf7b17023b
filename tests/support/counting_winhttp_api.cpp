/*
 * Builds the WinHTTP table that counts. Open and Connect go through wrappers that raise
 * CountingHttpApi's counters and pass the call on; the other entries are copied from the process's
 * own table.
 */
#include "tests/support/counting_http_api.h"
#include "transfer/winhttp_api.h"

namespace testsupport {
namespace {

const transfer::WinHttpApi& System() { return transfer::ProcessWinHttpApi(); }

// Counted before the call goes on, so an attempt that fails counts as well.
HINTERNET WINAPI OpenCounted(LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
  ++CountingHttpApi::sessions;
  return System().Open(agent, access, proxy, bypass, flags);
}
HINTERNET WINAPI ConnectCounted(HINTERNET session, LPCWSTR server, INTERNET_PORT port, DWORD reserved) {
  ++CountingHttpApi::connections;
  return System().Connect(session, server, port, reserved);
}

}  // namespace

const transfer::WinHttpApi* CountingWinHttpTable() {
  // Filled once, on the first call, even when threads race for it; later callers get the same
  // pointer.
  static const transfer::WinHttpApi* const table = [] {
    auto* api = new transfer::WinHttpApi;  // kept to the end of the process, as the system's
    const transfer::WinHttpApi& from = System();
    api->Open = OpenCounted;
    api->Connect = ConnectCounted;
    api->OpenRequest = from.OpenRequest;
    api->AddRequestHeaders = from.AddRequestHeaders;
    api->SendRequest = from.SendRequest;
    api->ReceiveResponse = from.ReceiveResponse;
    api->QueryHeaders = from.QueryHeaders;
    api->ReadData = from.ReadData;
    api->CloseHandle = from.CloseHandle;
    api->CrackUrl = from.CrackUrl;
    api->SetOption = from.SetOption;
    api->SetTimeouts = from.SetTimeouts;
    api->bound = from.bound;
    return api;
  }();
  return table;
}

}  // namespace testsupport
