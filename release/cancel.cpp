/*
 * Turns Ctrl+C and Ctrl+Break into a flag that long work polls; it is atomic because Windows runs
 * console handlers on a separate thread.
 */
#include "release/cancel.h"

#include <windows.h>

#include <atomic>

namespace release {
namespace {

std::atomic<bool> g_cancelled{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_cancelled = true;
  // TRUE keeps the default handler from ending the process.
  return TRUE;
}

}  // namespace

void InstallCancelHandler() { ::SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool CancelRequested() { return g_cancelled.load(); }

}  // namespace release
