#pragma once
// What the program stage tells the host about its files before it fetches
// them. The stages call these only with a callback in the run.

#include "engine/upd_run_context.h"

namespace engine {

// OnBinFileInfo for every program-list entry, in list order.
void ReportBinFileInfo(UpdRunContext& run);

}  // namespace engine
