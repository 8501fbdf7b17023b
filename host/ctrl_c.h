#pragma once
// Ctrl+C (and Ctrl+Break, and the console closing) as a request to stop
// cleanly: the first one only raises a flag that the callbacks read and
// answer 0 to, so the run ends as cancelled through the component's own
// path; a second one ends the process at once.

namespace host {

// Installs the console handler once; later calls do nothing.
void InstallCtrlCHandler();

// True once Ctrl+C was pressed.
bool StopRequested();

// Raises the flag as Ctrl+C does (the tests, and a host's own reasons).
void RequestStop();

// Also run action(context) when the flag is raised (on the console's own
// thread), for a stop that must reach the component at once; null clears it.
void SetStopAction(void (*action)(void*), void* context);

// Tests only: lowers the flag again.
void ForgetStopRequestForTest();

}  // namespace host
