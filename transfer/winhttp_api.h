#pragma once
// WinHTTP, loaded at run time by full path from the system folder. All
// twelve entry points are bound or the table is unusable; this is the one
// place that looks them up.

#include <windows.h>
#include <winhttp.h>

#include "foundation/base/win_module.h"

namespace transfer {

struct WinHttpApi {
  decltype(&::WinHttpOpen) Open = nullptr;
  decltype(&::WinHttpConnect) Connect = nullptr;
  decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
  decltype(&::WinHttpAddRequestHeaders) AddRequestHeaders = nullptr;
  decltype(&::WinHttpSendRequest) SendRequest = nullptr;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
  decltype(&::WinHttpReadData) ReadData = nullptr;
  decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
  decltype(&::WinHttpCrackUrl) CrackUrl = nullptr;  // bound for a complete table, not called
  decltype(&::WinHttpSetOption) SetOption = nullptr;
  decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;


  bool bound = false;
  WinMod::CWinModule module;
};

// Loads the library at path and binds every name. The library
// stays loaded when a name is missing (the table is then not bound).
void LoadWinHttpApi(const wchar_t* path, WinHttpApi* api);

// The process's table lives in http_backend.h.

}  // namespace transfer
