#pragma once
// How long requests wait. WinHTTP is told to wait 20 s at each of its steps
// (resolve, connect, send, receive) before it fails; but the stacks do not
// keep to their time-outs under every configuration (a server that accepts
// the connection and never answers can hold a request for minutes), so the
// requests of an update run are watched as well: one that has received
// nothing at all (no answer, no byte of its body) for 30 s is given up with
// the time-out's own code, and after 10 s of that, and every 10 s more, the
// run hears that it waits. Tests shorten both through the seams below, so
// that a time-out costs them a fraction of a second; the seams are not
// exported from the DLL, and nothing else changes the values.

#include <windows.h>

namespace transfer {

constexpr DWORD kRequestTimeoutMs = 20000;
constexpr DWORD kSilenceLimitMs = 30000;
constexpr DWORD kSilenceNoticeMs = 10000;

// ERROR_WINHTTP_TIMEOUT and ERROR_INTERNET_TIMEOUT alike.
constexpr DWORD kTimeoutError = 12002;

// The wait of the requests started from now on.
DWORD RequestTimeoutMs();

// The silence a watched request may have, and the step of its notices.
DWORD SilenceLimitMs();
DWORD SilenceNoticeMs();

// Tests only: requests started afterwards wait ms at each step; 0 restores
// the 20 s. Requests already running keep the wait they started with.
void SetRequestTimeoutForTest(DWORD ms);

// Tests only: watched requests started afterwards are given up after
// limitMs of silence, with a notice every noticeMs; 0, 0 restores 30 s and
// 10 s.
void SetSilenceForTest(DWORD limitMs, DWORD noticeMs);

}  // namespace transfer
