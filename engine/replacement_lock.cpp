#include "engine/replacement_lock.h"

#include <cstdint>

#include "foundation/digests/crc32.h"

namespace engine {
namespace {

// How many times this thread holds a replacement lock.
thread_local int t_held = 0;

// One name per backup root, however its path is spelled in case; a named
// object's name takes no backslash after the namespace.
handles::UniqueHandle OpenMutex(const std::wstring& backupRoot) {
  std::wstring folded = backupRoot;
  if (!folded.empty()) ::CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
  const std::string crc = checksum::Crc32Hex(checksum::Crc32(0, folded.data(), folded.size() * sizeof(wchar_t)));
  const std::wstring name = L"Local\\OrbilUpdProgramSet-" + std::wstring(crc.begin(), crc.end());
  return handles::UniqueHandle(::CreateMutexW(nullptr, FALSE, name.c_str()));
}

}  // namespace

ReplacementLock::ReplacementLock(handles::UniqueHandle mutex, DWORD timeout) : mutex_(std::move(mutex)) {
  if (!mutex_) return;
  const DWORD waited = ::WaitForSingleObject(mutex_.get(), timeout);
  // An abandoned lock is one whose holder ended in the middle: exactly the
  // case the journal is there for.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return;
  owned_ = true;
  nested_ = t_held > 0;
  ++t_held;
}

ReplacementLock ReplacementLock::Acquire(const std::wstring& backupRoot) {
  return ReplacementLock(OpenMutex(backupRoot), INFINITE);
}

ReplacementLock ReplacementLock::TryAcquire(const std::wstring& backupRoot) {
  ReplacementLock lock(OpenMutex(backupRoot), 0);
  if (lock.nested_) {
    ::ReleaseMutex(lock.mutex_.get());
    --t_held;
    lock.owned_ = false;
  }
  return lock;
}

ReplacementLock::ReplacementLock(ReplacementLock&& other) noexcept
    : mutex_(std::move(other.mutex_)), owned_(other.owned_), nested_(other.nested_) {
  other.owned_ = false;
}

ReplacementLock::~ReplacementLock() {
  if (!owned_) return;
  --t_held;
  ::ReleaseMutex(mutex_.get());
}

}  // namespace engine
