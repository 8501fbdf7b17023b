#pragma once
// The machine's policy may keep program files from being replaced during
// working hours (ProgramReplaceHours): outside the local hours it allows, a
// run's program set waits for the next restart, as a set whose file is in
// use does. Library files are not concerned.

#include "engine/upd_run_context.h"

namespace engine {

// True when the run carries such hours, has program files to replace and
// the local time of the clock seam lies outside the hours; the set that
// waits is logged. Asked once, as the replacement of the set starts.
bool ProgramSetWaitsForRestart(const UpdRunContext& run);

}  // namespace engine
