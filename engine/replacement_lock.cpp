/*
 * Holds the replacement lock by keeping one file open without sharing, so the system refuses a
 * second opener. Acquire retries between short waits and TryAcquire tries once; both look first at
 * this thread's count, which taking a lock raises and the destructor lowers. A lock must therefore
 * be destroyed on the thread that took it, and an outer lock must outlive its nested ones.
 */
#include "engine/replacement_lock.h"

#include <cstdint>

#include "foundation/base/clock.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace engine {
namespace {

constexpr wchar_t kLockName[] = L"programset.lock";

// How many times this thread holds a replacement lock.
thread_local int t_held = 0;

// The lock file, opened without sharing: fails with a sharing violation
// while anyone else has it open.
DWORD Open(const std::wstring& backupRoot, handles::UniqueFile* file) {
  folders::CreateFolderTree(backupRoot);
  file->reset(::CreateFileW(LockPath(backupRoot).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  return file->valid() ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace

std::wstring LockPath(const std::wstring& backupRoot) { return path::Join(backupRoot, kLockName); }

void ReplacementLock::TakeNested() {
  owned_ = true;
  nested_ = true;
  ++t_held;
}

ReplacementLock ReplacementLock::Acquire(const std::wstring& backupRoot, const transfer::IStopSource* stop) {
  ReplacementLock lock;
  // Opening the file again would collide with this thread's own handle and wait on itself until
  // the bound, so a nested lock only counts.
  if (t_held > 0) {
    lock.TakeNested();
    return lock;
  }
  const std::uint32_t bound = settings::ProgramSetWaitMs();
  for (std::uint32_t waited = 0;; waited += kWaitStepMs) {
    const DWORD error = Open(backupRoot, &lock.file_);
    if (error == ERROR_SUCCESS) break;
    if (error != ERROR_SHARING_VIOLATION) {
      lock.failure_ = result::FromWin32(error);
      return lock;
    }
    if (stop != nullptr && stop->StopRequested()) {
      lock.failure_ = result::kCancelled;
      return lock;
    }
    // Adds up the sleeps, not measured time: a bound of 120 gives tries at 0, 50, 100 and 150
    // before giving up, a bound of 0 a single try.
    if (waited >= bound) {
      GetLog()->WriteLog(L"ReplacementLock: %s held by another replacement for more than %u ms",
                         LockPath(backupRoot).c_str(), bound);
      lock.failure_ = result::kProgramSetBusy;
      return lock;
    }
    clock_seam::Clock().Sleep(kWaitStepMs);
  }
  lock.owned_ = true;
  ++t_held;
  return lock;
}

ReplacementLock ReplacementLock::TryAcquire(const std::wstring& backupRoot) {
  ReplacementLock lock;
  if (t_held > 0) {
    // S_FALSE passes SUCCEEDED, so callers must ask Held().
    lock.failure_ = S_FALSE;
    return lock;
  }
  const DWORD error = Open(backupRoot, &lock.file_);
  if (error != ERROR_SUCCESS) {
    lock.failure_ = error == ERROR_SHARING_VIOLATION ? S_FALSE : result::FromWin32(error);
    return lock;
  }
  lock.owned_ = true;
  ++t_held;
  return lock;
}

ReplacementLock::ReplacementLock(ReplacementLock&& other) noexcept
    : file_(std::move(other.file_)), owned_(other.owned_), nested_(other.nested_), failure_(other.failure_) {
  // Otherwise both destructors would lower the count for one lock.
  other.owned_ = false;
}

ReplacementLock::~ReplacementLock() {
  if (owned_) --t_held;
}

}  // namespace engine
