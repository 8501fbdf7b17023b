#include "foundation/base/locker_event.h"

#include <memory>
#include <new>

namespace {
constexpr wchar_t kPartnerLockName[] = L"{E5D0EC25-CD0B-4aab-BF40-581E279D0E65}oem";
}

VLockerEvent::VLockerEvent(const wchar_t* name)
    : event_(::CreateEventW(nullptr, FALSE, TRUE, name)) {}

void VLockerEvent::Lock() {
  if (event_) ::WaitForSingleObject(event_.get(), INFINITE);
}

void VLockerEvent::Unlock() {
  if (event_) ::SetEvent(event_.get());
}

ILockerMode* PartnerStringLock() {
  // Created on first use rather than while the DLL loads: the first caller
  // constructs it under the runtime's guard, later callers share it.
  static const std::unique_ptr<VLockerEvent> instance(new (std::nothrow) VLockerEvent(kPartnerLockName));
  return instance && instance->IsValid() ? instance.get() : nullptr;
}
