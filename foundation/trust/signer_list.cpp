// The signer list of a verified signature: every certificate of every
// signer's chain, each with its display name and its X.500 subject.

#include <string>

#include "foundation/base/result.h"
#include "foundation/trust/publisher_verify.h"

namespace {

// Longer texts are not names a certificate carries; they are left empty.
constexpr DWORD kMaxNameLength = 65535;

// Both name functions report the length with the terminating zero; one
// means no text.
template <typename Query>
std::wstring QueryName(Query query) {
  const DWORD length = query(nullptr, 0);
  if (length <= 1 || length > kMaxNameLength) return std::wstring();
  std::wstring text(length, L'\0');
  const DWORD written = query(&text[0], length);
  if (written <= 1 || written > length) return std::wstring();
  text.resize(written - 1);
  return text;
}

SignerEntry MakeSignerEntry(PCCERT_CONTEXT certificate) {
  SignerEntry entry;
  entry.name = QueryName([&](wchar_t* buffer, DWORD size) {
    return ::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, size);
  });
  entry.subject = QueryName([&](wchar_t* buffer, DWORD size) {
    return ::CertNameToStrW(X509_ASN_ENCODING, &certificate->pCertInfo->Subject,
                            CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, buffer, size);
  });
  return entry;
}

}  // namespace

HRESULT CollectSigners(const WINTRUST_DATA* trustData, WinMod::CWinModule_wintrust& module, SignerList* signers) {
  if (trustData == nullptr || signers == nullptr) return E_POINTER;
  signers->clear();
  const HRESULT loaded = module.EnsureLoaded();
  if (FAILED(loaded)) return loaded;
  const auto providerData = module.WTHelperProvDataFromStateData();
  const auto signerAt = module.WTHelperGetProvSignerFromChain();
  const auto certificateAt = module.WTHelperGetProvCertFromChain();
  if (providerData == nullptr || signerAt == nullptr || certificateAt == nullptr) {
    return result::FailureFromLastError();
  }

  CRYPT_PROVIDER_DATA* provider = providerData(trustData->hWVTStateData);
  if (provider == nullptr) return S_OK;
  // The caller still has to close the verification state: no memory for the
  // list must not skip that.
  return result::Guard([&]() -> HRESULT {
    for (DWORD s = 0; s < provider->csSigners; ++s) {
      CRYPT_PROVIDER_SGNR* signer = signerAt(provider, s, FALSE, 0);
      if (signer == nullptr) break;
      for (DWORD c = 0; c < signer->csCertChain; ++c) {
        CRYPT_PROVIDER_CERT* certificate = certificateAt(signer, c);
        if (certificate == nullptr || certificate->pCert == nullptr) break;
        signers->push_back(MakeSignerEntry(certificate->pCert));
      }
    }
    return S_OK;
  });
}
