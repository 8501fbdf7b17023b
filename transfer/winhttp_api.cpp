#include "transfer/winhttp_api.h"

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
void ClearEntryPoints(WinHttpApi* api) {
  api->Open = nullptr;
  api->Connect = nullptr;
  api->OpenRequest = nullptr;
  api->AddRequestHeaders = nullptr;
  api->SendRequest = nullptr;
  api->ReceiveResponse = nullptr;
  api->QueryHeaders = nullptr;
  api->ReadData = nullptr;
  api->CloseHandle = nullptr;
  api->CrackUrl = nullptr;
  api->SetOption = nullptr;
  api->SetTimeouts = nullptr;
}

// The table that ProcessWinHttpApi made, for the unload to take back.
std::atomic<WinHttpApi*> g_processApi{nullptr};

}  // namespace

void LoadWinHttpApi(const wchar_t* path, WinHttpApi* api) {
  api->bound = false;
  if (path == nullptr || *path == L'\0' || FAILED(api->module.Load(path))) return;
  const WinMod::CWinModule& m = api->module;
  // Every name is looked up even after a miss, so a table is never half
  // usable by accident: only a complete binding counts.
  bool all = true;
  all &= Bind(m, "WinHttpOpen", &api->Open);
  all &= Bind(m, "WinHttpConnect", &api->Connect);
  all &= Bind(m, "WinHttpOpenRequest", &api->OpenRequest);
  all &= Bind(m, "WinHttpAddRequestHeaders", &api->AddRequestHeaders);
  all &= Bind(m, "WinHttpSendRequest", &api->SendRequest);
  all &= Bind(m, "WinHttpReceiveResponse", &api->ReceiveResponse);
  all &= Bind(m, "WinHttpQueryHeaders", &api->QueryHeaders);
  all &= Bind(m, "WinHttpReadData", &api->ReadData);
  all &= Bind(m, "WinHttpCloseHandle", &api->CloseHandle);
  all &= Bind(m, "WinHttpCrackUrl", &api->CrackUrl);
  all &= Bind(m, "WinHttpSetOption", &api->SetOption);
  all &= Bind(m, "WinHttpSetTimeouts", &api->SetTimeouts);
  if (!all) ClearEntryPoints(api);
  api->bound = all;
}

const WinHttpApi& ProcessWinHttpApi() {
  // Kept to the end of the process, or until the DLL is unloaded by
  // FreeLibrary (FreeProcessWinHttpApi): freed at process exit, it could go
  // from under a thread that is still downloading.
  static const WinHttpApi* const api = [] {
    auto* loaded = new WinHttpApi;
    LoadWinHttpApi(SystemFolderFile(L"\\winhttp.dll").c_str(), loaded);
    g_processApi.store(loaded);
    return loaded;
  }();
  return *api;
}

void FreeProcessWinHttpApi() {
  WinHttpApi* api = g_processApi.exchange(nullptr);
  if (api == nullptr) return;
  // The library stays loaded: freeing it while the DLL unloads would run
  // under the loader lock.
  api->module.Detach();
  delete api;
}

bool IsBound(const WinHttpApi& api) { return api.bound; }

}  // namespace transfer
