#pragma once
// WinINet, loaded at run time by full path from the system folder. All ten
// entry points are bound or the table is unusable; this is the one place
// that looks them up.

#include <windows.h>
#include <wininet.h>

#include "foundation/base/win_module.h"

namespace transfer {

struct WinInetApi {
  decltype(&::InternetOpenW) Open = nullptr;
  decltype(&::InternetConnectW) Connect = nullptr;
  decltype(&::HttpOpenRequestW) OpenRequest = nullptr;
  decltype(&::HttpAddRequestHeadersW) AddRequestHeaders = nullptr;
  decltype(&::HttpSendRequestW) SendRequest = nullptr;
  decltype(&::HttpQueryInfoW) QueryInfo = nullptr;
  decltype(&::InternetReadFile) ReadFile = nullptr;
  decltype(&::InternetCloseHandle) CloseHandle = nullptr;
  decltype(&::InternetCrackUrlW) CrackUrl = nullptr;  // bound for a complete table, not called
  decltype(&::InternetSetOptionW) SetOption = nullptr;


  bool bound = false;
  WinMod::CWinModule module;
};

// Loads the library at path and binds every name; a library with a name
// missing stays loaded, the table not bound.
void LoadWinInetApi(const wchar_t* path, WinInetApi* api);
// The process's table lives in http_backend.h.

}  // namespace transfer
