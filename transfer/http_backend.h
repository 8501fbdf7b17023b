#pragma once
// The HTTP stack of the process: WinHTTP when the system has it complete,
// else WinINet. Chosen once, on the first request (not while the DLL loads:
// loading libraries under the loader lock is unsafe), and never re-chosen.

#include <string>

namespace transfer {

struct WinHttpApi;
struct WinInetApi;

struct HttpBackend {
  bool loaded = false;     // a stack is fully bound; every request fails without one
  bool useWinHttp = true;  // true: winHttp, false: winInet
  const WinHttpApi* winHttp = nullptr;
  const WinInetApi* winInet = nullptr;
};

// The process's choice (made on the first call), or the stack a test forced.
HttpBackend CurrentHttpBackend();

// Each stack's table for the process, loaded from the system folder once on
// first use and kept to process end, or until the DLL is unloaded. A library
// whose names are not all present stays loaded with its table not bound.
const WinHttpApi& ProcessWinHttpApi();
const WinInetApi& ProcessWinInetApi();

// Only while the DLL is unloaded by FreeLibrary: frees the table that the
// function above made, if any. Its library stays loaded (freeing one while
// the DLL unloads would run under the loader lock); nothing of this layer
// may run afterwards.
void FreeProcessWinHttpApi();
void FreeProcessWinInetApi();
bool IsBound(const WinHttpApi& api);
bool IsBound(const WinInetApi& api);

// "<system folder>" + fileName; fileName starts with a backslash.
std::wstring SystemFolderFile(const wchar_t* fileName);

// Test seam, not exported from the DLL: makes the following requests use one
// stack whatever the process chose, or none at all. kProcessChoice undoes it.
// Set it only while no request is running.
enum class ForcedHttpStack { kProcessChoice, kWinHttp, kWinInet, kNone };
void ForceHttpStackForTest(ForcedHttpStack stack);

// Test seam, not exported from the DLL: requests that ForceHttpStackForTest
// sends over a stack use its table here in place of the process's (null:
// the process's), so that a test can count what a run opens. The tables
// must stay while requests run.
void SetHttpApisForTest(const WinHttpApi* winHttp, const WinInetApi* winInet);

}  // namespace transfer
