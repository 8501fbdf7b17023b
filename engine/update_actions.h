#pragma once
// The steps that follow installed files: the program entries' action
// expressions, and the combine and notify handlers of the library entries.
// Each runs on the run's thread, contains its own failures (log lines only)
// and returns 0.

#include <windows.h>

#include "engine/upd_run_context.h"

namespace engine {

HRESULT DoAction(UpdRunContext& run);
HRESULT DoCombine(UpdRunContext& run);
HRESULT DoNotify(UpdRunContext& run);

}  // namespace engine
