#include "host/ctrl_c.h"

#include <windows.h>

#include <atomic>

namespace host {
namespace {

std::atomic<int> g_requests{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      // Handled the first time; the second time the default handler ends
      // the process.
      return ++g_requests == 1 ? TRUE : FALSE;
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

void RequestStop() { ++g_requests; }

void ForgetStopRequestForTest() { g_requests = 0; }

}  // namespace host
