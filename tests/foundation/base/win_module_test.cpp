/*
 * Checks the library wrapper and the event-based lock. The module tests load a real system DLL,
 * look up exports, and then make a further load fail on the same object to see what state it is
 * left in. The lock tests use a second thread to show exclusion, and open the partner lock's event
 * by name to show that it is shared.
 */
#include "foundation/base/win_module.h"

#include <gtest/gtest.h>

#include "foundation/base/locker_event.h"
#include "foundation/base/result.h"
#include "tests/support/hresult_assert.h"

#include <atomic>
#include <thread>

namespace {

TEST(WinModule, FreeWithoutModuleIsHarmlessTwice) {
  WinMod::CWinModule module;
  module.Free();
  module.Free();
  EXPECT_FALSE(module.IsLoaded());
}

TEST(WinModule, LoadsBindsAndFailsWithSystemError) {
  WinMod::CWinModule module;
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_SUCCEEDED(module.Load((std::wstring(system) + L"\\version.dll").c_str()));
  EXPECT_NE(nullptr, module.Proc("GetFileVersionInfoW"));
  EXPECT_EQ(nullptr, module.Proc("NoSuchExport"));
  // The module still holds version.dll here; a failed Load leaves it empty rather than keeping the
  // earlier library.
  EXPECT_HR(result::FromWin32(ERROR_MOD_NOT_FOUND), module.Load(L"C:\\no\\such\\library.dll"));
  EXPECT_FALSE(module.IsLoaded());
}

TEST(WinModule, LoadExactTakesOnlyAFullPath) {
  WinMod::CWinModule module;
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_SUCCEEDED(module.LoadExact((std::wstring(system) + L"\\version.dll").c_str()));
  EXPECT_NE(nullptr, module.Proc("GetFileVersionInfoW"));
  // A bare name or a relative path would leave the choice of file to the
  // search order; they are refused without loading anything.
  for (const wchar_t* relative : {L"version.dll", L".\\version.dll", L"", static_cast<const wchar_t*>(nullptr)}) {
    EXPECT_HR(E_INVALIDARG, module.LoadExact(relative));
    // On the first pass version.dll is still loaded from above, so this also shows that a refused
    // path lets go of the module held before.
    EXPECT_FALSE(module.IsLoaded());
  }
  EXPECT_HR(result::FromWin32(ERROR_MOD_NOT_FOUND), module.LoadExact(L"C:\\no\\such\\library.dll"));
}

TEST(LockerEvent, SecondHolderWaitsForUnlock) {
  VLockerEvent lock(nullptr);
  ASSERT_TRUE(lock.IsValid());
  // Taken before the thread starts, so the other side cannot get in first.
  lock.Lock();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    LockScope scope(&lock);
    entered = true;
  });
  ::Sleep(50);
  // A thread that is slow to start has not set the flag either, so scheduling delays cannot fail
  // this check.
  EXPECT_FALSE(entered.load());
  // Must come before join(): the thread is waiting in LockScope, and joining it while the lock is
  // held would never return.
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(LockerEvent, PartnerLockIsNamedAndShared) {
  ILockerMode* lock = PartnerStringLock();
  ASSERT_NE(nullptr, lock);
  EXPECT_EQ(lock, PartnerStringLock());
  // OpenEventW never creates an event, so success means that one with this name already exists.
  handles::UniqueHandle same(::OpenEventW(SYNCHRONIZE, FALSE, L"{E5D0EC25-CD0B-4aab-BF40-581E279D0E65}oem"));
  EXPECT_TRUE(same.valid());
}

}  // namespace
