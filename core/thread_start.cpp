/*
 * Runs a runnable on a new thread: the start function fills the caller's slot while the thread is
 * still suspended, and the thread body turns Run's outcome into the exit code.
 */
#include "core/thread_start.h"

#include <process.h>

#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace {

unsigned __stdcall RunnableThreadBody(void* argument) {
  auto* runnable = static_cast<WinMod::IWinRunnable*>(argument);
  // Nothing thrown may leave a thread: it would end the host process.
  try {
    return static_cast<unsigned>(runnable->Run());
  } catch (...) {
    GetLog()->WriteLog(L"Run: exception, thread ends");
    return static_cast<unsigned>(E_UNEXPECTED);
  }
}

}  // namespace

HRESULT StartRunnableThread(WinMod::IWinRunnable* runnable, ThreadSlot& slot) {
  if (slot.handle.valid()) return result::FromWin32(ERROR_ALREADY_INITIALIZED);
  if (runnable == nullptr) return E_POINTER;

  slot.threadId = 0;
  unsigned threadId = 0;
  ::SetLastError(0);
  const uintptr_t thread = ::_beginthreadex(nullptr, 0, RunnableThreadBody, runnable, CREATE_SUSPENDED, &threadId);
  // _beginthreadex reports failure as 0, unlike _beginthread, which returns -1.
  if (thread == 0) return result::FailureFromLastError();

  // Run may compare the current thread id with the slot's, as CUpdPolicy::OnFinalRelease does, so
  // both fields must be set before the resume.
  slot.handle.reset(reinterpret_cast<HANDLE>(thread));
  slot.threadId = threadId;
  ::ResumeThread(slot.handle.get());
  return S_OK;
}
