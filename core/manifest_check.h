#pragma once
// The quick and slow checks: each fetches its manifest pack and hands it to
// the update run pipeline, which downloads, checks and installs what the
// manifest selects. Every outcome, a failure included, reaches the host
// through the run's callback; the worker thread only goes on.

#include <windows.h>

#include "core/upd_thread_owner.h"

// kind is UpdCheck::Quick or UpdCheck::Slow. Returns the run's result.
HRESULT ManifestCheck(IUpdThreadOwner& owner, UpdCheck kind);
