#include "foundation/trust/publisher_verify.h"

#include <imagehlp.h>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"

namespace {

constexpr LONG kTrusted = 0;
constexpr LONG kNotTrusted = -1;

bool HasEmbeddedCertificate(HANDLE file) {
  WIN_CERTIFICATE header = {};
  header.wRevision = WIN_CERT_REVISION_1_0;
  return ::ImageGetCertificateHeader(file, 0, &header) != FALSE;
}

// WinVerifyTrust may hand back a bare system error number.
HRESULT AsResultCode(HRESULT code) {
  const auto value = static_cast<DWORD>(code);
  return value <= 0xFFFF ? result::FromWin32(value) : code;
}

bool NameIsTrusted(const std::wstring& name, const std::vector<std::wstring>& trustedNames) {
  for (const auto& trusted : trustedNames) {
    if (name == trusted) return true;
  }
  return false;
}

}  // namespace

HRESULT GetFileSigners(const wchar_t* path, WinMod::CWinModule_wintrust& module, SignerList* signers) {
  if (path == nullptr || signers == nullptr) return E_POINTER;
  handles::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return result::FailureFromLastError();

  LONG embedded = TRUST_E_NOSIGNATURE;
  if (HasEmbeddedCertificate(file.get())) embedded = VerifyEmbeddedSignature(module, path, file.get(), signers);
  if (embedded != 0) {
    const LONG catalog = VerifyCatalogSignature(module, path, file.get(), signers);
    if (catalog != 0) return catalog;
  }
  return S_OK;
}

LONG VerifyPublisher(const wchar_t* path, const std::vector<std::wstring>& trustedNames) {
  try {
    WinMod::CWinModule_wintrust module;
    // A failed load here is retried by the first entry point that is needed.
    module.LoadWintrust();

    SignerList signers;
    const HRESULT found = AsResultCode(GetFileSigners(path, module, &signers));
    // Any code but 0 refuses, a positive one as well: only a verified
    // signature may let a file run.
    if (found != S_OK || signers.empty()) return kNotTrusted;
    if (trustedNames.empty()) return kTrusted;
    return NameIsTrusted(signers.front().name, trustedNames) ? kTrusted : kNotTrusted;
  } catch (...) {  // no memory for the signer list: nothing verified
    return kNotTrusted;
  }
}

LONG VerifyPublisher(const wchar_t* path) { return VerifyPublisher(path, settings::TrustedPublishers()); }
