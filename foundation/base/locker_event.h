#pragma once
// A lock that works across processes: a named auto-reset event, initially
// signalled. It guards the partner-channel value that every process of the
// product reads through the partner library.

#include <windows.h>

#include "foundation/base/handles.h"

class ILockerMode {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  ~ILockerMode() = default;
};

class VLockerEvent final : public ILockerMode {
 public:
  explicit VLockerEvent(const wchar_t* name);
  bool IsValid() const { return event_.valid(); }
  void Lock() override;
  void Unlock() override;

 private:
  handles::UniqueHandle event_;
};

// The process-wide partner-string lock; null if it could not be created.
ILockerMode* PartnerStringLock();

// Holds a lock for one scope; a null locker is no lock at all.
class LockScope {
 public:
  explicit LockScope(ILockerMode* locker) : locker_(locker) {
    if (locker_) locker_->Lock();
  }
  ~LockScope() {
    if (locker_) locker_->Unlock();
  }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  ILockerMode* locker_;
};
