#pragma once
// The worker thread's real parts: the message check, the quick and slow
// checks, the virus library runner and the run state file. The policy
// object hands them to its thread.

#include "core/upd_thread.h"

// The component's own parts, or the ones a test installed.
IUpdThreadParts& ComponentUpdThreadParts();

// Installs parts for tests; null restores the component's own. Not exported
// from the DLL.
void SetUpdThreadPartsForTest(IUpdThreadParts* parts);
