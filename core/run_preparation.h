#pragma once
// What every update run shares before it starts, whoever starts it (the
// quick and slow checks, UpdateFromManifest, ParseMsgIniModuleUpdate): the
// download folder under the user's temporary folder and the callbacks.

#include <windows.h>

#include <string>

#include "engine/action_callback.h"
#include "engine/std_update_callback.h"
#include "engine/upd_run_context.h"

// <temporary folder>\ORBIL\update, created with its parents.
std::wstring RunDownloadFolder();

// Fills run for a run of the manifest pack at url, decoded into
// manifestName inside the download folder; stopSource (may be null) ends
// its downloads at once. E_INVALIDARG, with nothing set, when url or
// manifestName is missing (null or empty).
HRESULT PrepareRun(UpdRunContext& run, const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                   IActionCallback* actionCallback, const transfer::IStopSource* stopSource);
