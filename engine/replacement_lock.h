#pragma once
// One replacement of a program set at a time, per backup root, across the
// threads and the processes of the product: the replacement holds the lock
// from its plan to the end of its journal, and the recovery takes it before
// it reads a journal, so that it never mistakes the journal of a replacement
// that is running for one left by a replacement that stopped. The system
// gives the lock up when the process that holds it ends, however it ends.
//
// The lock is the file "programset.lock" in the backup root, held open
// without sharing. The backup root lies in the work folder, which nobody
// but the component's own account can write, so nobody else can take the
// lock first and keep every replacement waiting; a replacement that waits
// for it asks its stop source between short waits, so that a Stop ends the
// wait, and gives up after the program set's wait (settings.h). No host
// callback is made while the lock is held: a host may wait in one for
// anything, another run of the same set included.

#include <windows.h>

#include <string>

#include "foundation/base/handles.h"
#include "transfer/stop_source.h"

namespace engine {

// backupRoot joined with "programset.lock".
std::wstring LockPath(const std::wstring& backupRoot);

class ReplacementLock {
 public:
  // How long one wait for a lock held by another lasts before the stop
  // source is asked again.
  static constexpr DWORD kWaitStepMs = 50;

  // Waits until no other replacement of the set under backupRoot runs, or
  // until stop (may be null) asks to stop: then not held, Failure()
  // 0xA0070005; or until the program set's wait has passed: not held,
  // Failure() kProgramSetBusy.
  static ReplacementLock Acquire(const std::wstring& backupRoot, const transfer::IStopSource* stop);
  // Does not wait: not held when another thread or process holds the lock,
  // nor when this thread holds it already (a run started from inside a
  // replacement).
  static ReplacementLock TryAcquire(const std::wstring& backupRoot);

  ReplacementLock(ReplacementLock&& other) noexcept;
  ReplacementLock& operator=(ReplacementLock&&) = delete;
  ReplacementLock(const ReplacementLock&) = delete;
  ReplacementLock& operator=(const ReplacementLock&) = delete;
  ~ReplacementLock();

  bool Held() const { return owned_; }
  // This thread held the lock already when it took it again.
  bool Nested() const { return nested_; }
  // Why the lock is not held: 0xA0070005 when the wait was stopped,
  // kProgramSetBusy when it lasted too long, the system error when the lock
  // file cannot be opened, S_FALSE when another holds it (TryAcquire) or
  // this thread does.
  HRESULT Failure() const { return failure_; }

 private:
  ReplacementLock() = default;
  void TakeNested();

  handles::UniqueFile file_;
  bool owned_ = false;
  bool nested_ = false;
  HRESULT failure_ = S_OK;
};

}  // namespace engine
