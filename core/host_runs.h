#pragma once
// The two update runs that the host starts on its own thread through the
// policy object: an update from a manifest pack at a URL, and the modules of
// a message manifest that a message check has already brought down. Both
// report to the policy object's callback sides, like the scheduled checks,
// and both end their downloads at once when stopSource (may be null) asks
// them to; the run then ends as cancelled.

#include <windows.h>

#include "engine/action_callback.h"
#include "engine/run_detail_callback.h"
#include "engine/std_update_callback.h"
#include "transfer/stop_source.h"

// Prepares a run of the manifest pack at url (decoded into manifestName in
// the download folder) and runs it: 0 when it succeeded, also when program
// files wait for the next restart; else the failure.
// details (may be null) hears the run's details.
HRESULT RunManifestFromUrl(const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                           IActionCallback* actionCallback, const transfer::IStopSource* stopSource,
                           IRunDetailCallback* details = nullptr);

// Runs the library and program stages of the decoded manifest at path (no
// manifest download, no status 10). The program stage's result on success
// (1 when deferred), else the failure, reported through OnUpdateError
// unless it is a cancel.
HRESULT RunMessageManifestFile(const wchar_t* path, IStdUpdateCallback* callback, IActionCallback* actionCallback,
                               const transfer::IStopSource* stopSource);
