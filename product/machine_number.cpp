/*
 * Keeps a random 16-byte number in the registry and remembers for the life of the process whether
 * there is one. Get settles that answer under a lock: it reads the stored number or, failing that,
 * makes one, stores it and reads it back. Peek uses a settled answer if there is one and otherwise
 * just reads the registry, storing nothing. The test functions set or clear the same remembered
 * answer.
 */
#include "product/machine_number.h"

#include <windows.h>
#include <bcrypt.h>

#include <mutex>

#include "foundation/base/handles.h"
#include "foundation/files/log_file.h"
#include "product/registry_key_path.h"

namespace machine_number {
namespace {

// Known means the question is settled, available that it was settled with a number. Known without
// available is a remembered failure.
struct Answer {
  std::mutex mutex;
  bool known = false;
  bool available = false;
  Number number{};
};

Answer& ProcessAnswer() {
  static Answer answer;
  return answer;
}

std::wstring KeyPath() { return keypath::RewriteKeyPath(kKey); }

// A new number and its storing; the system error when it is not stored.
DWORD MakeAndStore() {
  Number made{};
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, made.data(), static_cast<ULONG>(made.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // The generator reports an NTSTATUS, not a system error code, so a general code stands in for
    // it.
    return ERROR_GEN_FAILURE;
  }
  handles::UniqueRegKey key;
  LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                     key.put(), nullptr);
  if (status == ERROR_SUCCESS) {
    status = ::RegSetValueExW(key.get(), kValue, 0, REG_BINARY, made.data(), static_cast<DWORD>(made.size()));
  }
  return static_cast<DWORD>(status);
}

bool ReadStored(Number* number) {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
    return false;
  }
  Number read{};
  DWORD type = 0;
  // Goes in as the buffer's capacity and comes back as the data's size. A value of 20 bytes makes
  // the query fail, while one of 12 succeeds and is caught by the size comparison. The caller's
  // number is written only when everything fits.
  DWORD size = static_cast<DWORD>(read.size());
  if (::RegQueryValueExW(key.get(), kValue, nullptr, &type, read.data(), &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size != read.size()) {
    return false;
  }
  *number = read;
  return true;
}

}  // namespace

bool Peek(Number* number) {
  Answer& answer = ProcessAnswer();
  {
    std::lock_guard<std::mutex> guard(answer.mutex);
    if (answer.known) {
      if (answer.available) *number = answer.number;
      return answer.available;
    }
  }
  // Read outside the lock and not remembered, so a later Get still settles the answer itself.
  return ReadStored(number);
}

bool Get(Number* number) {
  Answer& answer = ProcessAnswer();
  // Held through reading and storing, so that threads asking at the same time wait and receive one
  // number.
  std::lock_guard<std::mutex> guard(answer.mutex);
  if (!answer.known) {
    // A value of another type or size is no number: it is replaced. The
    // number is read back after storing, so that two processes making one
    // at the same moment both go on with the one that stayed.
    Number stored{};
    bool available = ReadStored(&stored);
    if (!available) {
      const DWORD error = MakeAndStore();
      available = error == ERROR_SUCCESS && ReadStored(&stored);
      if (!available) {
        // When storing worked but reading back did not, there is no error code to show, and
        // ERROR_FILE_NOT_FOUND is logged in its place.
        GetLog()->WriteLog(L"MachineNumber: none can be kept under HKLM\\%s (system error %u), so this machine is "
                           L"outside every rollout",
                           KeyPath().c_str(), error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error);
      }
    }
    // A failure is settled as well: later calls neither try the registry again nor log a second
    // line.
    answer.known = true;
    answer.available = available;
    answer.number = stored;
  }
  if (answer.available) *number = answer.number;
  return answer.available;
}

void SetForTest(const Number* number) {
  Answer& answer = ProcessAnswer();
  std::lock_guard<std::mutex> guard(answer.mutex);
  // Marked known even for null, so that Get then answers false without going to the registry.
  answer.known = true;
  answer.available = number != nullptr;
  answer.number = number != nullptr ? *number : Number{};
}

void ForgetForTest() {
  Answer& answer = ProcessAnswer();
  std::lock_guard<std::mutex> guard(answer.mutex);
  answer.known = false;
  answer.available = false;
  answer.number = Number{};
}

}  // namespace machine_number
