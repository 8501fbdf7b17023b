/*
 * Finds wintrust.dll in the system folder, binds its functions by name on first use, and wraps the
 * two catalog handles that must be given back. An accessor goes through BindAs to Bind, which
 * loads the library if none is held, looks the name up and keeps the pointer in entries_ until
 * Free. CatalogAdminContext and CatalogWalk reach the system only through these accessors, so the
 * module must outlive both, and a walk must end before the administrator context it was given is
 * released.
 */
#include "foundation/trust/wintrust_module.h"

#include <string>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"

namespace WinMod {
namespace {

// In the order of the entry enumeration.
const char* const kEntryNames[] = {
    "CryptCATAdminAcquireContext",
    "CryptCATAdminReleaseContext",
    "CryptCATAdminReleaseCatalogContext",
    "CryptCATCatalogInfoFromContext",
    "CryptCATAdminCalcHashFromFileHandle",
    "CryptCATAdminEnumCatalogFromHash",
    "WinVerifyTrust",
    "WTHelperProvDataFromStateData",
    "WTHelperGetProvSignerFromChain",
    "WTHelperGetProvCertFromChain",
};

}  // namespace

// Load in the base class calls this override first, so a reload also empties the table before new
// pointers are looked up.
void CWinModule_wintrust::Free() {
  for (auto& entry : entries_) entry = nullptr;
  CWinModule::Free();
}

HRESULT CWinModule_wintrust::LoadWintrust() {
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  // A result of MAX_PATH or more is the size the path would need, not a length written, so system
  // holds no usable path then.
  if (length == 0 || length >= MAX_PATH) {
    Free();
    return result::FailureFromLastError();
  }
  return Load((std::wstring(system, length) + L"\\wintrust.dll").c_str());
}

HRESULT CWinModule_wintrust::EnsureLoaded() { return IsLoaded() ? S_OK : LoadWintrust(); }

FARPROC CWinModule_wintrust::Bind(Entry entry) {
  // Checks the count only: a name out of step with the enumeration still compiles and binds the
  // wrong function.
  static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == kEntryCount, "one name per entry point");
  // A null entry is not taken as an answer, so a failed load or lookup is tried again at the next
  // call.
  if (entries_[entry] != nullptr) return entries_[entry];
  if (FAILED(EnsureLoaded())) return nullptr;  // LoadLibraryW left its error
  entries_[entry] = Proc(kEntryNames[entry]);
  return entries_[entry];
}

int CWinModule_wintrust::BoundEntryCount() const {
  int count = 0;
  for (const auto entry : entries_) count += entry != nullptr ? 1 : 0;
  return count;
}

CWinModule_wintrust::CryptCATAdminAcquireContextFn CWinModule_wintrust::CryptCATAdminAcquireContext() {
  return BindAs<CryptCATAdminAcquireContextFn>(kCryptCATAdminAcquireContext);
}
CWinModule_wintrust::CryptCATAdminReleaseContextFn CWinModule_wintrust::CryptCATAdminReleaseContext() {
  return BindAs<CryptCATAdminReleaseContextFn>(kCryptCATAdminReleaseContext);
}
CWinModule_wintrust::CryptCATAdminReleaseCatalogContextFn CWinModule_wintrust::CryptCATAdminReleaseCatalogContext() {
  return BindAs<CryptCATAdminReleaseCatalogContextFn>(kCryptCATAdminReleaseCatalogContext);
}
CWinModule_wintrust::CryptCATCatalogInfoFromContextFn CWinModule_wintrust::CryptCATCatalogInfoFromContext() {
  return BindAs<CryptCATCatalogInfoFromContextFn>(kCryptCATCatalogInfoFromContext);
}
CWinModule_wintrust::CryptCATAdminCalcHashFromFileHandleFn CWinModule_wintrust::CryptCATAdminCalcHashFromFileHandle() {
  return BindAs<CryptCATAdminCalcHashFromFileHandleFn>(kCryptCATAdminCalcHashFromFileHandle);
}
CWinModule_wintrust::CryptCATAdminEnumCatalogFromHashFn CWinModule_wintrust::CryptCATAdminEnumCatalogFromHash() {
  return BindAs<CryptCATAdminEnumCatalogFromHashFn>(kCryptCATAdminEnumCatalogFromHash);
}
CWinModule_wintrust::WinVerifyTrustFn CWinModule_wintrust::WinVerifyTrust() {
  return BindAs<WinVerifyTrustFn>(kWinVerifyTrust);
}
CWinModule_wintrust::WTHelperProvDataFromStateDataFn CWinModule_wintrust::WTHelperProvDataFromStateData() {
  return BindAs<WTHelperProvDataFromStateDataFn>(kWTHelperProvDataFromStateData);
}
CWinModule_wintrust::WTHelperGetProvSignerFromChainFn CWinModule_wintrust::WTHelperGetProvSignerFromChain() {
  return BindAs<WTHelperGetProvSignerFromChainFn>(kWTHelperGetProvSignerFromChain);
}
CWinModule_wintrust::WTHelperGetProvCertFromChainFn CWinModule_wintrust::WTHelperGetProvCertFromChain() {
  return BindAs<WTHelperGetProvCertFromChainFn>(kWTHelperGetProvCertFromChain);
}

HRESULT CatalogAdminContext::Acquire(const GUID& subsystem) {
  reset();
  const auto acquire = module_.CryptCATAdminAcquireContext();
  if (acquire == nullptr || !acquire(&admin_, &subsystem, 0)) {
    // reset takes a non-null admin_ as owned, so a failed call must not leave a value there.
    admin_ = nullptr;
    return result::FailureFromLastError();
  }
  return S_OK;
}

void CatalogAdminContext::reset() {
  if (admin_ == nullptr) return;
  handles::PreserveLastError keep;
  if (const auto release = module_.CryptCATAdminReleaseContext()) release(admin_, 0);
  admin_ = nullptr;
}

void CatalogWalk::First() {
  reset();
  if (const auto enumerate = module_.CryptCATAdminEnumCatalogFromHash()) {
    // A null previous handle starts the enumeration at the first catalog. hash_ is a borrowed
    // pointer, so the caller's bytes must live as long as the walk.
    catalog_ = enumerate(admin_, hash_, hashSize_, 0, nullptr);
  }
}

void CatalogWalk::Next() {
  if (catalog_ == nullptr) return;
  const auto enumerate = module_.CryptCATAdminEnumCatalogFromHash();
  if (enumerate == nullptr) {
    // With no call to hand the current catalog to, it is released here and the walk ends.
    reset();
    return;
  }
  // The previous catalog passed in is released by the call, whatever it finds.
  HCATINFO previous = catalog_;
  // Overwriting catalog_ drops the handle just consumed; if it stayed, reset would release it a
  // second time.
  catalog_ = enumerate(admin_, hash_, hashSize_, 0, &previous);
}

void CatalogWalk::reset() {
  if (catalog_ == nullptr) return;
  handles::PreserveLastError keep;
  if (const auto release = module_.CryptCATAdminReleaseCatalogContext()) release(admin_, catalog_, 0);
  catalog_ = nullptr;
}

}  // namespace WinMod
