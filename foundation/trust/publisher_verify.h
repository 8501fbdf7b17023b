#pragma once
// The publisher check made before the component runs, registers or calls
// into a file a manifest names: the file must carry a valid Authenticode
// signature (embedded, or through a system security catalog) and its signing
// certificate's display name must be one of the trusted publishers.

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>
#include <vector>

#include "foundation/trust/wintrust_module.h"

// One certificate of a verified signature.
struct SignerEntry {
  std::wstring name;     // simple display name
  std::wstring subject;  // X.500 subject, most significant part last ("CN=..., O=..., C=...")
};

// For each signer in order, each certificate of its chain in order, starting
// with the signing certificate: the first entry is the first signer's own
// certificate.
using SignerList = std::vector<SignerEntry>;

// 0 when path carries a verified signature whose signing certificate's name
// equals one of trustedNames exactly (case-sensitive, whole name); an empty
// list accepts any verified signature. -1 for everything else, without
// telling the reasons apart. Only the signing certificate's name counts,
// never an issuer's.
LONG VerifyPublisher(const wchar_t* path, const std::vector<std::wstring>& trustedNames);

// The same check against the build's trusted publishers.
LONG VerifyPublisher(const wchar_t* path);

// Opens path and verifies its embedded signature, then, when there is none
// or it does not verify, its catalog signature. 0 with signers filled, or a
// failure code.
HRESULT GetFileSigners(const wchar_t* path, WinMod::CWinModule_wintrust& module, SignerList* signers);

// Each returns 0 when the signature verifies and fills signers (when given)
// only then; otherwise the verification's failure code.
LONG VerifyEmbeddedSignature(WinMod::CWinModule_wintrust& module, const wchar_t* path, HANDLE file,
                             SignerList* signers);
LONG VerifyCatalogSignature(WinMod::CWinModule_wintrust& module, const wchar_t* path, HANDLE file,
                            SignerList* signers);

// Fills signers from the state a successful verification left in trustData.
HRESULT CollectSigners(const WINTRUST_DATA* trustData, WinMod::CWinModule_wintrust& module, SignerList* signers);
