#pragma once
// "wintrust.dll" bound at run time: the trust-verification and catalog entry
// points the publisher check needs. Each entry point is looked up the first
// time it is asked for and kept; the library itself is loaded on demand, so a
// failed first load is retried by the next lookup.

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <mscat.h>

#include "foundation/base/win_module.h"

namespace WinMod {

class CWinModule_wintrust : public CWinModule {
 public:
  using CryptCATAdminAcquireContextFn = BOOL(WINAPI*)(HCATADMIN*, const GUID*, DWORD);
  using CryptCATAdminReleaseContextFn = BOOL(WINAPI*)(HCATADMIN, DWORD);
  using CryptCATAdminReleaseCatalogContextFn = BOOL(WINAPI*)(HCATADMIN, HCATINFO, DWORD);
  using CryptCATCatalogInfoFromContextFn = BOOL(WINAPI*)(HCATINFO, CATALOG_INFO*, DWORD);
  using CryptCATAdminCalcHashFromFileHandleFn = BOOL(WINAPI*)(HANDLE, DWORD*, BYTE*, DWORD);
  using CryptCATAdminEnumCatalogFromHashFn = HCATINFO(WINAPI*)(HCATADMIN, BYTE*, DWORD, DWORD, HCATINFO*);
  using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
  using WTHelperProvDataFromStateDataFn = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
  using WTHelperGetProvSignerFromChainFn = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
  using WTHelperGetProvCertFromChainFn = CRYPT_PROVIDER_CERT*(WINAPI*)(CRYPT_PROVIDER_SGNR*, DWORD);

  CWinModule_wintrust() = default;

  // Forgets every entry point before the library goes, so none can be called
  // into an unloaded module.
  void Free() override;

  // Loads "wintrust.dll" from the system folder (after freeing what the
  // wrapper holds). A trust decision must never come from a planted copy in
  // the host's folder.
  HRESULT LoadWintrust();

  // Loads the library when the wrapper holds none.
  HRESULT EnsureLoaded();

  // Each gives the entry point, or null with the thread's last error set
  // (the load failure or ERROR_PROC_NOT_FOUND).
  CryptCATAdminAcquireContextFn CryptCATAdminAcquireContext();
  CryptCATAdminReleaseContextFn CryptCATAdminReleaseContext();
  CryptCATAdminReleaseCatalogContextFn CryptCATAdminReleaseCatalogContext();
  CryptCATCatalogInfoFromContextFn CryptCATCatalogInfoFromContext();
  CryptCATAdminCalcHashFromFileHandleFn CryptCATAdminCalcHashFromFileHandle();
  CryptCATAdminEnumCatalogFromHashFn CryptCATAdminEnumCatalogFromHash();
  WinVerifyTrustFn WinVerifyTrust();
  WTHelperProvDataFromStateDataFn WTHelperProvDataFromStateData();
  WTHelperGetProvSignerFromChainFn WTHelperGetProvSignerFromChain();
  WTHelperGetProvCertFromChainFn WTHelperGetProvCertFromChain();

  // How many entry points are bound now; lets a test see that Free drops them.
  int BoundEntryCount() const;

 private:
  enum Entry {
    kCryptCATAdminAcquireContext,
    kCryptCATAdminReleaseContext,
    kCryptCATAdminReleaseCatalogContext,
    kCryptCATCatalogInfoFromContext,
    kCryptCATAdminCalcHashFromFileHandle,
    kCryptCATAdminEnumCatalogFromHash,
    kWinVerifyTrust,
    kWTHelperProvDataFromStateData,
    kWTHelperGetProvSignerFromChain,
    kWTHelperGetProvCertFromChain,
    kEntryCount
  };

  FARPROC Bind(Entry entry);

  template <typename Fn>
  Fn BindAs(Entry entry) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Bind(entry)));
  }

  FARPROC entries_[kEntryCount] = {};
};

// Owner of a catalog administrator context; it is released through the
// module it came from, which must outlive the owner.
class CatalogAdminContext {
 public:
  explicit CatalogAdminContext(CWinModule_wintrust& module) : module_(module) {}
  ~CatalogAdminContext() { reset(); }
  CatalogAdminContext(const CatalogAdminContext&) = delete;
  CatalogAdminContext& operator=(const CatalogAdminContext&) = delete;

  // A failure gives the system error, or E_FAIL when the system reports none.
  HRESULT Acquire(const GUID& subsystem);
  HCATADMIN get() const { return admin_; }
  void reset();

 private:
  CWinModule_wintrust& module_;
  HCATADMIN admin_ = nullptr;
};

// Owner of the catalog currently reached while walking the catalogs that
// list one file hash. Moving on hands the current catalog to the system,
// which releases it.
class CatalogWalk {
 public:
  CatalogWalk(CWinModule_wintrust& module, HCATADMIN admin, BYTE* hash, DWORD hashSize)
      : module_(module), admin_(admin), hash_(hash), hashSize_(hashSize) {}
  ~CatalogWalk() { reset(); }
  CatalogWalk(const CatalogWalk&) = delete;
  CatalogWalk& operator=(const CatalogWalk&) = delete;

  // Each leaves null in current() when no (further) catalog lists the hash.
  void First();
  void Next();
  HCATINFO current() const { return catalog_; }
  void reset();

 private:
  CWinModule_wintrust& module_;
  HCATADMIN admin_;
  BYTE* hash_;
  DWORD hashSize_;
  HCATINFO catalog_ = nullptr;
};

}  // namespace WinMod
