#pragma once
// How long a request over WinHTTP waits at each of its steps (resolve,
// connect, send, receive) before it fails: 20 s. A test whose server stalls
// shortens the wait through the seam below, so that a time-out costs it a
// fraction of a second; the seam is not exported from the DLL, and nothing
// else changes the value.

#include <windows.h>

namespace transfer {

constexpr DWORD kRequestTimeoutMs = 20000;

// The wait of the requests started from now on.
DWORD RequestTimeoutMs();

// Tests only: requests started afterwards wait ms at each step; 0 restores
// the 20 s. Requests already running keep the wait they started with.
void SetRequestTimeoutForTest(DWORD ms);

}  // namespace transfer
