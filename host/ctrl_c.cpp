#include "host/ctrl_c.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace host {
namespace {

std::atomic<int> g_requests{0};

// The action runs under the lock, so clearing it waits for one in progress.
std::mutex g_actionLock;
void (*g_action)(void*) = nullptr;
void* g_actionContext = nullptr;

void RunStopAction() {
  std::lock_guard<std::mutex> hold(g_actionLock);
  if (g_action != nullptr) g_action(g_actionContext);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      // Handled the first time; the second time the default handler ends
      // the process.
      if (++g_requests != 1) return FALSE;
      RunStopAction();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void InstallCtrlCHandler() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return g_requests.load() > 0; }

void RequestStop() {
  if (++g_requests == 1) RunStopAction();
}

void SetStopAction(void (*action)(void*), void* context) {
  std::lock_guard<std::mutex> hold(g_actionLock);
  g_action = action;
  g_actionContext = action != nullptr ? context : nullptr;
}

void ForgetStopRequestForTest() { g_requests = 0; }

}  // namespace host
