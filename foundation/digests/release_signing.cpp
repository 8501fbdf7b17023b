/*
 * Makes P-256 key pairs and signs digests through Windows CNG, keeping keys as raw bytes rather
 * than CNG blobs. GenerateKeyPair exports a new key and cuts the blob into public point and
 * private scalar; Sign joins the same pieces behind a header, imports them and signs. Each call
 * opens its own provider and key, and fills its output only after the CNG calls have succeeded.
 */
#include "foundation/digests/release_signing.h"

#include <bcrypt.h>

#include <algorithm>

#include "foundation/base/handles.h"
#include "foundation/digests/release_signature.h"

namespace release_signature {
namespace {

// The size of X, of Y and of d alike: 256 bits each.
constexpr ULONG kScalarBytes = 32;

// HRESULT_FROM_NT keeps the severity bit of an error status, so FAILED recognises the result.
HRESULT FromStatus(NTSTATUS status) { return BCRYPT_SUCCESS(status) ? S_OK : HRESULT_FROM_NT(status); }

HRESULT OpenEcdsa(handles::UniqueCryptAlgorithm* algorithm) {
  return FromStatus(::BCryptOpenAlgorithmProvider(algorithm->put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0));
}

}  // namespace

HRESULT GenerateKeyPair(KeyPair* pair) {
  handles::UniqueCryptAlgorithm algorithm;
  HRESULT hr = OpenEcdsa(&algorithm);
  if (FAILED(hr)) return hr;
  handles::UniqueCryptKey key;
  hr = FromStatus(::BCryptGenerateKeyPair(algorithm.get(), key.put(), 256, 0));
  // CNG does not let a generated key be used or exported until it has been finalized.
  if (SUCCEEDED(hr)) hr = FromStatus(::BCryptFinalizeKeyPair(key.get(), 0));
  if (FAILED(hr)) return hr;

  // BCRYPT_ECCPRIVATE_BLOB: the header, X, Y, then d.
  std::vector<std::uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kScalarBytes);
  ULONG written = 0;
  hr = FromStatus(::BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                                    static_cast<ULONG>(blob.size()), &written, 0));
  if (FAILED(hr)) return hr;
  // The cuts below go by position, so a blob of any other size would give wrong pieces.
  if (written != blob.size()) return E_UNEXPECTED;
  // After the header, bytes 0 to 63 are X and Y, and bytes 64 to 95 are d.
  const auto body = blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB);
  pair->publicPoint.assign(body, body + 2 * kScalarBytes);
  pair->privateScalar.assign(body + 2 * kScalarBytes, blob.end());
  std::fill(blob.begin(), blob.end(), 0);
  return S_OK;
}

HRESULT Sign(const KeyPair& pair, const std::vector<std::uint8_t>& digest, std::vector<std::uint8_t>* signature) {
  // The header states only the size of one number, and the import finds X, Y and d by position, so
  // both parts must have their exact length.
  if (pair.publicPoint.size() != kPointBytes || pair.privateScalar.size() != kScalarBytes) return E_INVALIDARG;
  handles::UniqueCryptAlgorithm algorithm;
  HRESULT hr = OpenEcdsa(&algorithm);
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB));
  // This pointer is valid only until the inserts below, which may reallocate blob; the header
  // fields must be set before them.
  auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
  header->dwMagic = BCRYPT_ECDSA_PRIVATE_P256_MAGIC;
  header->cbKey = kScalarBytes;
  blob.insert(blob.end(), pair.publicPoint.begin(), pair.publicPoint.end());
  blob.insert(blob.end(), pair.privateScalar.begin(), pair.privateScalar.end());
  handles::UniqueCryptKey key;
  hr = FromStatus(::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, key.put(), blob.data(),
                                        static_cast<ULONG>(blob.size()), 0));
  std::fill(blob.begin(), blob.end(), 0);
  if (FAILED(hr)) return hr;

  std::vector<std::uint8_t> hashCopy = digest;
  std::vector<std::uint8_t> out(kSignatureBytes);
  ULONG written = 0;
  hr = FromStatus(::BCryptSignHash(key.get(), nullptr, hashCopy.data(), static_cast<ULONG>(hashCopy.size()),
                                   out.data(), static_cast<ULONG>(out.size()), &written, 0));
  if (FAILED(hr)) return hr;
  // Verify accepts signatures of exactly this length.
  if (written != kSignatureBytes) return E_UNEXPECTED;
  *signature = std::move(out);
  return S_OK;
}

}  // namespace release_signature
