/*
 * The WinINet counterpart of the counting table: session and connection openings raise the
 * counters CountingHttpApi holds, then reach the system's functions with their arguments
 * unchanged. Requests, reads and closing handles go straight to the system's entries.
 */
#include "tests/support/counting_http_api.h"
#include "transfer/wininet_api.h"

namespace testsupport {
namespace {

const transfer::WinInetApi& System() { return transfer::ProcessWinInetApi(); }

HINTERNET WINAPI OpenCounted(LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
  ++CountingHttpApi::sessions;
  return System().Open(agent, access, proxy, bypass, flags);
}
HINTERNET WINAPI ConnectCounted(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                                LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  // The counter is atomic, so connections opened on several threads at once are all counted.
  ++CountingHttpApi::connections;
  return System().Connect(session, server, port, user, password, service, flags, context);
}

}  // namespace

const transfer::WinInetApi* CountingWinInetTable() {
  static const transfer::WinInetApi* const table = [] {
    auto* api = new transfer::WinInetApi;  // kept to the end of the process, as the system's
    const transfer::WinInetApi& from = System();
    api->Open = OpenCounted;
    api->Connect = ConnectCounted;
    api->OpenRequest = from.OpenRequest;
    api->AddRequestHeaders = from.AddRequestHeaders;
    api->SendRequest = from.SendRequest;
    api->QueryInfo = from.QueryInfo;
    api->ReadFile = from.ReadFile;
    api->CloseHandle = from.CloseHandle;
    api->CrackUrl = from.CrackUrl;
    api->SetOption = from.SetOption;
    // Copied along with the functions, so the table reports the same bound state as the one it was
    // filled from.
    api->bound = from.bound;
    return api;
  }();
  return table;
}

}  // namespace testsupport
