#pragma once
// Starts a runnable on a thread of its own: the policy object's worker thread
// and the virus library runner's thread both come up this way.

#include <windows.h>

#include "foundation/base/handles.h"
#include "foundation/base/win_module.h"

// Where a started thread is kept. The handle stays held after the thread has
// ended, so a second start is refused until the owner goes away.
struct ThreadSlot {
  handles::UniqueHandle handle;
  DWORD threadId = 0;
};

// 0x800704DF (already initialised) when the slot holds a thread, E_POINTER
// for a null runnable, the system error when the thread cannot be created.
// The thread is created suspended through the runtime library, so the
// runtime's per-thread state exists, and resumed once the slot holds it; it
// ends with Run's result as its exit code. Anything Run throws is logged and
// ends the thread with E_UNEXPECTED instead of the host process.
HRESULT StartRunnableThread(WinMod::IWinRunnable* runnable, ThreadSlot& slot);
