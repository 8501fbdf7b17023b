// The two ways a file's signature is verified: the Authenticode signature
// embedded in the file, and a system security catalog that lists the file's
// hash. Neither checks revocation nor shows any user interface.

#include <windows.h>
#include <softpub.h>

#include <cstddef>
#include <string>

#include "foundation/base/ascii.h"
#include "foundation/base/result.h"
#include "foundation/files/path_string.h"
#include "foundation/trust/publisher_verify.h"

namespace {

// The structures as far as the fields this check fills: the form every
// wintrust.dll since Windows XP reads.
constexpr DWORD kTrustDataSize = offsetof(WINTRUST_DATA, dwUIContext) + sizeof(DWORD);
constexpr DWORD kFileInfoSize = offsetof(WINTRUST_FILE_INFO, pgKnownSubject) + sizeof(GUID*);
constexpr DWORD kCatalogInfoSize = offsetof(WINTRUST_CATALOG_INFO, pcCatalogContext) + sizeof(PCCTL_CONTEXT);

const GUID kGenericVerifyV2 = WINTRUST_ACTION_GENERIC_VERIFY_V2;
const GUID kDriverActionVerify = DRIVER_ACTION_VERIFY;

constexpr DWORD kHashBufferSize = 512;
constexpr int kMaxCatalogs = 6;

// No window may ever be shown for the check.
HWND NoWindow() { return reinterpret_cast<HWND>(INVALID_HANDLE_VALUE); }

WINTRUST_DATA NewTrustData(DWORD unionChoice, bool keepState) {
  WINTRUST_DATA data = {};
  data.cbStruct = kTrustDataSize;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = unionChoice;
  data.dwStateAction = keepState ? WTD_STATEACTION_VERIFY : WTD_STATEACTION_IGNORE;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  return data;
}

// Runs one verification. When signers are wanted, the verification keeps its
// state for CollectSigners; that state is closed again on every outcome, a
// failed verification may hold one as well.
LONG VerifyAndCollect(WinMod::CWinModule_wintrust& module, GUID action, WINTRUST_DATA& data, SignerList* signers) {
  const auto verify = module.WinVerifyTrust();
  if (verify == nullptr) return result::FailureFromLastError();
  const LONG status = verify(NoWindow(), &action, &data);
  if (signers != nullptr) {
    if (status == 0) CollectSigners(&data, module, signers);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(NoWindow(), &action, &data);
  }
  return status;
}

}  // namespace

LONG VerifyEmbeddedSignature(WinMod::CWinModule_wintrust& module, const wchar_t* path, HANDLE file,
                             SignerList* signers) {
  WINTRUST_FILE_INFO fileInfo = {};
  fileInfo.cbStruct = kFileInfoSize;
  fileInfo.pcwszFilePath = path;
  fileInfo.hFile = file;
  fileInfo.pgKnownSubject = nullptr;

  WINTRUST_DATA data = NewTrustData(WTD_CHOICE_FILE, signers != nullptr);
  data.pFile = &fileInfo;
  return VerifyAndCollect(module, kGenericVerifyV2, data, signers);
}

LONG VerifyCatalogSignature(WinMod::CWinModule_wintrust& module, const wchar_t* path, HANDLE file,
                            SignerList* signers) {
  if (path == nullptr) return E_POINTER;
  // Every entry point the walk needs is bound before anything is acquired,
  // so whatever is acquired can be released again.
  const auto calculateHash = module.CryptCATAdminCalcHashFromFileHandle();
  const auto catalogInfo = module.CryptCATCatalogInfoFromContext();
  if (calculateHash == nullptr || catalogInfo == nullptr || module.CryptCATAdminReleaseContext() == nullptr ||
      module.CryptCATAdminEnumCatalogFromHash() == nullptr ||
      module.CryptCATAdminReleaseCatalogContext() == nullptr || module.WinVerifyTrust() == nullptr) {
    return result::FailureFromLastError();
  }

  WinMod::CatalogAdminContext admin(module);
  const HRESULT acquired = admin.Acquire(kDriverActionVerify);
  if (FAILED(acquired)) return acquired;

  BYTE hash[kHashBufferSize] = {};
  DWORD hashSize = kHashBufferSize;
  if (!calculateHash(file, &hashSize, hash, 0)) return result::FailureFromLastError();

  const std::wstring memberPath = ascii::ToLower(std::wstring(path));
  const std::wstring memberTag = path::FileNamePart(memberPath);

  WINTRUST_CATALOG_INFO member = {};
  member.cbStruct = kCatalogInfoSize;
  member.dwCatalogVersion = 0;
  member.pcwszMemberTag = memberTag.c_str();
  member.pcwszMemberFilePath = memberPath.c_str();
  member.hMemberFile = file;
  member.pbCalculatedFileHash = hash;
  member.cbCalculatedFileHash = hashSize;
  member.pcCatalogContext = nullptr;

  WinMod::CatalogWalk catalogs(module, admin.get(), hash, hashSize);
  catalogs.First();
  for (int tried = 0; tried < kMaxCatalogs && catalogs.current() != nullptr; ++tried) {
    CATALOG_INFO where = {};
    where.cbStruct = sizeof(where);
    if (catalogInfo(catalogs.current(), &where, 0)) {
      member.pcwszCatalogFilePath = where.wszCatalogFile;
      WINTRUST_DATA data = NewTrustData(WTD_CHOICE_CATALOG, signers != nullptr);
      data.pCatalog = &member;
      if (VerifyAndCollect(module, kDriverActionVerify, data, signers) == 0) return 0;
    }
    catalogs.Next();
  }
  return result::FailureFromLastError();
}
