/*
 * Builds the digest that a release signature covers and checks an ECDSA P-256 signature against
 * it. SignedPathOf extracts the path from a URL, DigestOf or DigestOfBytes hashes it ahead of the
 * content, and Verify takes that digest with the key and signature as raw bytes, a form FromHex
 * produces from text. File and memory input share the Hash template, so equal bytes give equal
 * digests. Output vectors are written only on success.
 */
#include "foundation/digests/release_signature.h"

#include <bcrypt.h>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "foundation/digests/sha256.h"

namespace release_signature {
namespace {

// Returns -1 for anything but an ASCII hexadecimal digit, which FromHex takes as a reason to
// reject the whole text.
int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

// The even length checked first keeps text[i + 1] in range. Empty text succeeds with no bytes, so
// a caller that needs a certain length has to check it, as Verify does for the key and the
// signature.
bool FromHex(const std::wstring& text, std::vector<std::uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // "3f" gives 3 * 16 + 15 = 63.
    out.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  *bytes = std::move(out);
  return true;
}

std::wstring ToHex(const std::vector<std::uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::string SignedPathOf(const std::wstring& url) {
  // Steps over the scheme so that its two slashes are not taken for the start of the path; without
  // a scheme the search begins at 0.
  std::size_t start = url.find(L"://");
  start = start == std::wstring::npos ? 0 : start + 3;
  const std::size_t slash = url.find(L'/', start);
  if (slash == std::wstring::npos) return "/";
  const std::size_t end = url.find_first_of(L"?#", slash);
  const std::wstring path = url.substr(slash, end == std::wstring::npos ? std::wstring::npos : end - slash);
  return text::ToNarrow(path, text::kUtf8);
}

namespace {

// SHA-256 of prefix followed by what feed hands on: feed(add) calls
// add(bytes, count) for each piece and answers a failure of its own.
template <typename Feed>
HRESULT Hash(const std::string& prefix, Feed&& feed, std::vector<std::uint8_t>* digest) {
  checksum::Sha256 hash;
  hash.Update(prefix.data(), prefix.size());
  const auto add = [&hash](const void* bytes, std::size_t count) { hash.Update(bytes, count); };
  const HRESULT hr = feed(add);
  // The partly fed hash is dropped here, and digest keeps its earlier contents.
  if (FAILED(hr)) return hr;
  const checksum::Sha256::Digest out = hash.Finish();
  digest->assign(out.begin(), out.end());
  return S_OK;
}

// SHA-256 of prefix followed by the whole file.
HRESULT HashFile(const std::string& prefix, const std::wstring& file, std::vector<std::uint8_t>* digest) {
  // Write sharing is left out, so the open fails while another handle has write access, and no new
  // writer can open the file during hashing. Renaming and deleting remain possible.
  handles::UniqueFile input(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!input) return result::FailureFromLastError();
  return Hash(prefix, [&input](const auto& add) -> HRESULT {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(input.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
        return result::FailureFromLastError();
      }
      // A successful read of zero bytes marks the end of the file.
      if (read == 0) return S_OK;
      add(buffer.data(), read);
    }
  }, digest);
}

HRESULT HashBytes(const std::string& prefix, const std::string& bytes, std::vector<std::uint8_t>* digest) {
  return Hash(prefix, [&bytes](const auto& add) -> HRESULT {
    add(bytes.data(), bytes.size());
    return S_OK;
  }, digest);
}

}  // namespace

// The line feed marks where the path ends. Without it, path "/a" with content "bc" and path "/ab"
// with content "c" would give the same digest.
HRESULT DigestOf(const std::string& signedPath, const std::wstring& file, std::vector<std::uint8_t>* digest) {
  return HashFile(signedPath + "\n", file, digest);
}

HRESULT FileSha256(const std::wstring& file, std::vector<std::uint8_t>* digest) {
  return HashFile(std::string(), file, digest);
}

HRESULT DigestOfBytes(const std::string& signedPath, const std::string& bytes, std::vector<std::uint8_t>* digest) {
  return HashBytes(signedPath + "\n", bytes, digest);
}

HRESULT Sha256Of(const std::string& bytes, std::vector<std::uint8_t>* digest) {
  return HashBytes(std::string(), bytes, digest);
}

// Every failure returns the same code, including a provider that cannot be opened, so S_OK means
// that the signature check itself ran and succeeded.
HRESULT Verify(const std::vector<std::uint8_t>& publicPoint, const std::vector<std::uint8_t>& digest,
               const std::vector<std::uint8_t>& signature) {
  // The blob below has room for exactly kPointBytes after its header, so the size of the point
  // must be settled before the copy.
  if (publicPoint.size() != kPointBytes || signature.size() != kSignatureBytes || digest.empty()) {
    return result::kSignatureInvalid;
  }
  handles::UniqueCryptAlgorithm algorithm;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    return result::kSignatureInvalid;
  }
  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
  std::vector<std::uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + kPointBytes);
  auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
  header->dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  // The size of one coordinate, 32 bytes, not of the whole point.
  header->cbKey = kPointBytes / 2;
  std::copy(publicPoint.begin(), publicPoint.end(), blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB));
  handles::UniqueCryptKey key;
  if (!BCRYPT_SUCCESS(::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                                            static_cast<ULONG>(blob.size()), 0))) {
    return result::kSignatureInvalid;
  }
  // BCryptVerifySignature takes pointers to non-const bytes, while the parameters are const; hence
  // the copies.
  std::vector<std::uint8_t> hashCopy = digest;
  std::vector<std::uint8_t> signatureCopy = signature;
  const NTSTATUS status =
      ::BCryptVerifySignature(key.get(), nullptr, hashCopy.data(), static_cast<ULONG>(hashCopy.size()),
                              signatureCopy.data(), static_cast<ULONG>(signatureCopy.size()), 0);
  return BCRYPT_SUCCESS(status) ? S_OK : result::kSignatureInvalid;
}

}  // namespace release_signature
