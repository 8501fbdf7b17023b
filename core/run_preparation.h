#pragma once
// What every update run shares before it starts, whoever starts it (the
// quick and slow checks, UpdateFromManifest, ParseMsgIniModuleUpdate): the
// download folder in the work folder (product/work_folder.h) and the
// callbacks.

#include <windows.h>

#include <string>

#include "engine/action_callback.h"
#include "engine/std_update_callback.h"
#include "engine/upd_run_context.h"

// <work folder>\ORBIL\update, created with its parents: S_OK, or
// kWorkFolderRefused, which the callback (may be null) hears as an error of
// status 1 naming the folder refused.
HRESULT RunDownloadFolder(IStdUpdateCallback* callback, std::wstring* folder);

// Fills run for a run of the manifest pack at url, decoded into
// manifestName inside the download folder; stopSource (may be null) ends
// its downloads at once. E_INVALIDARG, with nothing set, when url or
// manifestName is missing (null or empty); kWorkFolderRefused, reported,
// when there is no work folder to run in.
HRESULT PrepareRun(UpdRunContext& run, const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                   IActionCallback* actionCallback, const transfer::IStopSource* stopSource);
