#pragma once
// The partner channel of this installation: the current channel that every
// manifest request reports as pid, and the original channel reported as oem.
// Kept in HKEY_LOCAL_MACHINE under the (rewritten) key Software\Orbil\Coop.

#include <windows.h>

#include <string>

#include "foundation/base/handles.h"

// Told when an installation has finished.
class ISTCObserver {
 public:
  virtual void OnInstalled(BOOL installed) = 0;
  virtual ~ISTCObserver() = default;
};

class CInstallStc final : public ISTCObserver {
 public:
  // Reads the channel values, writing the default channel back when the
  // current one is empty.
  CInstallStc();

  // A finished installation records the current channel as the installed
  // one ("OEM"); in any case a held handle is closed.
  void OnInstalled(BOOL installed) override;

  const std::wstring& CurrentChannel() const { return currentChannel_; }
  const std::wstring& OriginalChannel() const { return originalChannel_; }

 private:
  std::wstring currentChannel_;
  std::wstring originalChannel_;
  handles::UniqueHandle handle_;
};

namespace install_stc {

constexpr wchar_t kCoopKey[] = L"Software\\Orbil\\Coop";
constexpr wchar_t kDefaultChannel[] = L"h_lvse";

}  // namespace install_stc

// The process's one instance, created (and the registry read) on first use.
// Null only when it cannot be allocated.
CInstallStc* GetInstallStc();

// Tests only: the next GetInstallStc reads the registry again.
void ForgetInstallStcForTest();
