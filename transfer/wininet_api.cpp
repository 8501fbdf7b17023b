#include "transfer/wininet_api.h"

#include <atomic>

#include "transfer/http_backend.h"

namespace transfer {
namespace {

template <typename Fn>
bool Bind(const WinMod::CWinModule& module, const char* name, Fn* slot) {
  *slot = module.ProcAs<Fn>(name);
  return *slot != nullptr;
}

// None or all: a partial binding keeps only the library.
void ClearEntryPoints(WinInetApi* api) {
  api->Open = nullptr;
  api->Connect = nullptr;
  api->OpenRequest = nullptr;
  api->AddRequestHeaders = nullptr;
  api->SendRequest = nullptr;
  api->QueryInfo = nullptr;
  api->ReadFile = nullptr;
  api->CloseHandle = nullptr;
  api->CrackUrl = nullptr;
  api->SetOption = nullptr;
}

// The table that ProcessWinInetApi made, for the unload to take back.
std::atomic<WinInetApi*> g_processApi{nullptr};

}  // namespace

void LoadWinInetApi(const wchar_t* path, WinInetApi* api) {
  api->bound = false;
  if (path == nullptr || *path == L'\0' || FAILED(api->module.Load(path))) return;
  const WinMod::CWinModule& m = api->module;
  // Every name is looked up even after a miss, so a table is never half
  // usable by accident: only a complete binding counts.
  bool all = true;
  all &= Bind(m, "InternetOpenW", &api->Open);
  all &= Bind(m, "InternetConnectW", &api->Connect);
  all &= Bind(m, "HttpOpenRequestW", &api->OpenRequest);
  all &= Bind(m, "HttpAddRequestHeadersW", &api->AddRequestHeaders);
  all &= Bind(m, "HttpSendRequestW", &api->SendRequest);
  all &= Bind(m, "HttpQueryInfoW", &api->QueryInfo);
  all &= Bind(m, "InternetReadFile", &api->ReadFile);
  all &= Bind(m, "InternetCloseHandle", &api->CloseHandle);
  all &= Bind(m, "InternetCrackUrlW", &api->CrackUrl);
  all &= Bind(m, "InternetSetOptionW", &api->SetOption);
  if (!all) ClearEntryPoints(api);
  api->bound = all;
}

const WinInetApi& ProcessWinInetApi() {
  // Kept to the end of the process, or until the DLL is unloaded by
  // FreeLibrary (FreeProcessWinInetApi): freed at process exit, it could go
  // from under a thread that is still downloading.
  static const WinInetApi* const api = [] {
    auto* loaded = new WinInetApi;
    LoadWinInetApi(SystemFolderFile(L"\\wininet.dll").c_str(), loaded);
    g_processApi.store(loaded);
    return loaded;
  }();
  return *api;
}

void FreeProcessWinInetApi() {
  WinInetApi* api = g_processApi.exchange(nullptr);
  if (api == nullptr) return;
  // The library stays loaded: freeing it while the DLL unloads would run
  // under the loader lock.
  api->module.Detach();
  delete api;
}

bool IsBound(const WinInetApi& api) { return api.bound; }

}  // namespace transfer
