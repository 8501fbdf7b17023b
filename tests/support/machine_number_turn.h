#pragma once
// The machine number is one value for the whole machine, and test programs
// run side by side. A test that sets it, removes it or relies on it holds
// this turn for its whole length: the value found is put back at the end
// (or removed, when there was none), and the process forgets its answer on
// both sides.

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/base/handles.h"
#include "manifest/rollout_bucket.h"
#include "product/machine_number.h"
#include "product/registry_key_path.h"

namespace testsupport {

class MachineNumberTurn {
 public:
  MachineNumberTurn() : mutex_(::CreateMutexW(nullptr, FALSE, L"Global\\OrbilTestMachineNumber")) {
    const DWORD waited = mutex_ ? ::WaitForSingleObject(mutex_.get(), kWaitMs) : WAIT_FAILED;
    owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    EXPECT_TRUE(owned_) << "another test program held the machine number for " << kWaitMs << " ms";
    hadValue_ = Read(&saved_);
    machine_number::ForgetForTest();
  }
  ~MachineNumberTurn() {
    if (hadValue_) {
      Store(saved_);
    } else {
      Remove();
    }
    machine_number::ForgetForTest();
    if (owned_) ::ReleaseMutex(mutex_.get());
  }
  MachineNumberTurn(const MachineNumberTurn&) = delete;
  MachineNumberTurn& operator=(const MachineNumberTurn&) = delete;

  static std::wstring KeyPath() { return keypath::RewriteKeyPath(machine_number::kKey); }

  // The stored value as the component reads it: 16 bytes of REG_BINARY.
  static bool Read(machine_number::Number* number) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(number->size());
    return ::RegGetValueW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), machine_number::kValue, RRF_RT_ANY, &type,
                          number->data(), &size) == ERROR_SUCCESS &&
           type == REG_BINARY && size == number->size();
  }
  static void Store(const machine_number::Number& number) { StoreRaw(REG_BINARY, number.data(), number.size()); }
  static void StoreRaw(DWORD type, const void* data, std::size_t size) {
    handles::UniqueRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                               nullptr, key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key.get(), machine_number::kValue, 0, type,
                                              static_cast<const BYTE*>(data), static_cast<DWORD>(size)));
  }
  static void Remove() {
    handles::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key.get(), machine_number::kValue);
    }
  }

 private:
  static constexpr DWORD kWaitMs = 120000;
  handles::UniqueHandle mutex_;
  bool owned_ = false;
  bool hadValue_ = false;
  machine_number::Number saved_{};
};

// A machine number whose bucket for salt lies inside the first hundredths
// (inside true) or outside them: the first of a fixed sequence that does.
inline machine_number::Number MachineNumberWhere(const std::string& salt, std::uint32_t hundredths, bool inside) {
  machine_number::Number number{};
  for (std::uint32_t seed = 1;; ++seed) {
    for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(seed * 37u + i * 101u);
    if (rollout::Inside(rollout::BucketOf(number, salt), hundredths) == inside) return number;
  }
}

}  // namespace testsupport
