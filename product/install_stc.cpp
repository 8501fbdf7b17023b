/*
 * Loads the current and the original channel from the registry into one object per process and
 * writes channel values back. The constructor does the reading and fills in defaults, the getters
 * then serve the strings from memory, and OnInstalled stores the current one under a further name.
 * GetInstallStc builds the object under a mutex, so the registry is not read again until the test
 * function has destroyed the instance.
 */
#include "product/install_stc.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "product/registry_key_path.h"

namespace {

constexpr wchar_t kPreOem[] = L"PreOEM";
constexpr wchar_t kOemName[] = L"OEMName";
constexpr wchar_t kOem[] = L"OEM";
constexpr wchar_t kOrgOem[] = L"OrgOEM";

std::wstring CoopKeyPath() { return keypath::RewriteKeyPath(install_stc::kCoopKey); }

// A string value read whole, however long; a missing key or value, or one of
// another type, reads as empty.
std::wstring ReadChannelValue(const wchar_t* name) {
  const std::wstring key = CoopKeyPath();
  try {
    // Each attempt asks for the size and then reads. Only a value that grew in between leads to
    // another attempt; after three of those the result is empty.
    for (int attempt = 0; attempt < 3; ++attempt) {
      DWORD bytes = 0;
      if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS) {
        return std::wstring();
      }
      // One character more than reported: 14 bytes, which is "h_lvse" with its terminator, give a
      // buffer of 8.
      std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
      bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
      const LSTATUS status =
          ::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
      // Another process may have made the value longer in between.
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) return std::wstring();
      // Built from the pointer, so the string ends at the first null and the spare characters are
      // dropped.
      return std::wstring(buffer.data());
    }
  } catch (const std::bad_alloc&) {
  }
  return std::wstring();
}

// Failed writes are not reported: the channel then stays at its value in
// memory for this process.
void WriteChannelValue(const wchar_t* name, const std::wstring& value) {
  handles::UniqueRegKey key;
  // Opens the key, or creates it when missing. The size stored below counts the terminator, so
  // "h_lvse" is written as 14 bytes.
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, CoopKeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

struct InstanceHolder {
  std::mutex mutex;
  std::unique_ptr<CInstallStc> instance;
};

// A function-local static is built on first use, and the language makes that safe between threads.
InstanceHolder& Holder() {
  static InstanceHolder holder;
  return holder;
}

}  // namespace

CInstallStc::CInstallStc() {
  currentChannel_ = ReadChannelValue(kPreOem);
  if (currentChannel_.empty()) {
    currentChannel_ = install_stc::kDefaultChannel;
    WriteChannelValue(kPreOem, currentChannel_);
    WriteChannelValue(kOemName, currentChannel_);
  }
  originalChannel_ = ReadChannelValue(kOrgOem);
  // This default lives only in memory; unlike the current channel's, it is not written back.
  if (originalChannel_.empty()) originalChannel_ = install_stc::kDefaultChannel;
}

void CInstallStc::OnInstalled(BOOL installed) {
  // Writes the channel as read at construction, not what the registry may hold by now.
  if (installed) WriteChannelValue(kOem, currentChannel_);
  handle_.reset();
}

CInstallStc* GetInstallStc() {
  InstanceHolder& holder = Holder();
  std::lock_guard<std::mutex> guard(holder.mutex);
  if (!holder.instance) {
    try {
      holder.instance.reset(new CInstallStc);
    } catch (const std::bad_alloc&) {
      // The holder stays empty after a failed allocation, so the next call tries again.
      return nullptr;
    }
  }
  // The holder keeps ownership. Callers must not delete the pointer, and ForgetInstallStcForTest
  // leaves it dangling.
  return holder.instance.get();
}

void ForgetInstallStcForTest() {
  InstanceHolder& holder = Holder();
  std::lock_guard<std::mutex> guard(holder.mutex);
  holder.instance.reset();
}
