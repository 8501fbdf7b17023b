#pragma once
// One replacement of a program set at a time, per backup root, across the
// threads and the processes of the product: the replacement holds the lock
// from its plan to the end of its journal, and the recovery takes it before
// it reads a journal, so that it never mistakes the journal of a replacement
// that is running for one left by a replacement that stopped. The system
// gives the lock up when the process that holds it ends, however it ends.

#include <windows.h>

#include <string>

#include "foundation/base/handles.h"

namespace engine {

class ReplacementLock {
 public:
  // Waits until no other replacement of the set under backupRoot runs.
  static ReplacementLock Acquire(const std::wstring& backupRoot);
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

 private:
  ReplacementLock(handles::UniqueHandle mutex, DWORD timeout);

  handles::UniqueHandle mutex_;
  bool owned_ = false;
  bool nested_ = false;
};

}  // namespace engine
