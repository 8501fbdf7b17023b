#pragma once
// One update run, from the manifest pack to installed files, on the calling
// thread: fetch and parse the manifest, then the library stage and the
// program stage, each reporting every status to the run's callback. A host
// answer of 0 to a status (or a Stop of the policy object) ends the run as
// cancelled (0xA0070005), which is never reported as an error.

#include <windows.h>

#include "engine/upd_run_context.h"
#include "manifest/manifest.h"
#include "manifest/parse_result.h"

namespace engine {

// The whole run: 0 when everything was replaced, 1 when program files wait
// for the next restart, else the failure (reported once through
// OnUpdateError unless it is a cancel).
HRESULT RunUpdate(UpdRunContext& run);

// The library stage and the program stage over run.updateInfo. UpdateLib
// returns 0 or a failure; UpdateBin may also return 1 (deferred).
HRESULT UpdateLib(UpdRunContext& run);
HRESULT UpdateBin(UpdRunContext& run);

// Walks a loaded manifest into result for a run. A manifest whose walk
// stops at a missing section gives the run nothing at all (an empty result,
// as a manifest without modules does): it is incomplete, and installing
// what came before the gap could leave a set half replaced.
void TakeManifest(manifest::Manifest& loaded, manifest::ParseResult& result);

// Stores status in the run and asks the callback; 1 (go on) without one.
int ReportStatus(UpdRunContext& run, DWORD status, DWORD progress);

// Tells the callback about every entry of list, in list order, before the
// stage replaces anything; the list's cursor is reset before and after.
// Returns 0.
HRESULT PreUpdateFiles(UpdRunContext& run, manifest::FileList& list);

}  // namespace engine
