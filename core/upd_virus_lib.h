#pragma once
// The virus library runner: on its own thread it asks the scanning engine's
// updater library ("vsignup.dll" in the product's Mod folder) to update the
// virus-signature library whenever the worker thread signals it (after every
// quick check), and reports each outcome to the policy object's engine
// callback side, which forwards it to the host's message sink.
//
// Whether the engine is there at all is the registry's word:
// HKEY_LOCAL_MACHINE\SOFTWARE\Orbil\VEng (rewritten for a partner build),
// REG_DWORD "Install". Without the key or the value the runner is kept but
// does nothing; "Install" = 0 refuses the runner.

#include <windows.h>

#include <atomic>
#include <string>

#include "core/engine_update_callback.h"
#include "core/thread_start.h"
#include "core/upd_thread.h"
#include "core/virus_updater.h"
#include "foundation/base/handles.h"
#include "foundation/base/win_module.h"

class CUpdVirusLib final : public IVirusRunner, public WinMod::IWinRunnable {
 public:
  CUpdVirusLib();
  // Lets an updater that was never released go before its library.
  ~CUpdVirusLib() override;
  CUpdVirusLib(const CUpdVirusLib&) = delete;
  CUpdVirusLib& operator=(const CUpdVirusLib&) = delete;

  // IVirusRunner. Initialise: 0 with an updater ready, or 0 without one
  // when the registry says nothing of the engine; E_NOINTERFACE when
  // "Install" is 0 or the library lacks its factory; kProgramNotTrusted
  // when signed programs are required and the library's publisher is not
  // trusted; the loader's, the factory's or the updater's failure otherwise.
  HRESULT Initialise(IZREngVsgUpdateCallbackExt* engineCallback) override;
  WinMod::IWinRunnable* Runnable() override { return this; }
  ThreadSlot& Thread() override { return thread_; }
  void Signal() override;
  bool HasUpdater() const override { return static_cast<bool>(updater_); }
  void CancelUpdater() override;
  void SetStop() override { stop_.store(1); }
  void ReleaseResources() override;

  // WinMod::IWinRunnable: the runner's thread.
  HRESULT Run() override;

 private:
  // "vsignup.dll" from its folder; in a build that requires signed
  // programs only after its publisher check (kProgramNotTrusted when it
  // fails).
  HRESULT LoadUpdaterLibrary();
  void UpdateOnce();

  ThreadSlot thread_;
  handles::UniqueHandle wakeEvent_;  // manual reset
  std::atomic<LONG> stop_{0};
  WinMod::CWinModule module_;
  vsignup::FactoryFn factory_ = nullptr;
  handles::UniqueRef<vsignup::IVsgUpdater> updater_;
  IZREngVsgUpdateCallbackExt* engineCallback_ = nullptr;
};

namespace virus_lib {

constexpr wchar_t kEngineKey[] = L"SOFTWARE\\Orbil\\VEng";
constexpr wchar_t kInstallValue[] = L"Install";

// Where "vsignup.dll" is looked for: the product's Mod folder.
std::wstring UpdaterLibraryPath();

// Tests only: look for the library in folder (empty: the Mod folder again).
void UseUpdaterFolderForTest(const std::wstring& folder);

}  // namespace virus_lib
