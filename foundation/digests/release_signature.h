#pragma once
// Signed releases. A manifest pack is signed with ECDSA P-256 over the
// SHA-256 of the path of its URL (no scheme, host or query), a line feed and
// the pack's bytes as downloaded, so that a pack signed for one check cannot
// be served as another's. The signature travels beside the pack (the pack's
// URL followed by ".sig") as 64 bytes, r then s. The public key is the
// point X then Y, 64 bytes, configured as 128 hexadecimal digits.
//
// Verification uses the system's cryptography (bcrypt.dll) over the
// component's own SHA-256 (sha256.h); signing and key making are for the
// release tool and live in release_signing.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace release_signature {

constexpr std::size_t kPointBytes = 64;
constexpr std::size_t kSignatureBytes = 64;

// Hexadecimal text (either case, no separators) to bytes; false when the
// text is not an even number of hexadecimal digits.
bool FromHex(const std::wstring& text, std::vector<std::uint8_t>* bytes);
std::wstring ToHex(const std::vector<std::uint8_t>& bytes);

// The part of url that is signed: from the first "/" after the host up to
// a "?" or "#", as UTF-8; "/" when the URL has no path.
std::string SignedPathOf(const std::wstring& url);

// SHA-256 of signedPath, "\n" and the whole file.
HRESULT DigestOf(const std::string& signedPath, const std::wstring& file, std::vector<std::uint8_t>* digest);

// SHA-256 of the whole file, the digest a signed manifest pins a file with.
HRESULT FileSha256(const std::wstring& file, std::vector<std::uint8_t>* digest);

// The same two over bytes in memory: a pack read once, and checked and
// decoded from that one reading.
HRESULT DigestOfBytes(const std::string& signedPath, const std::string& bytes, std::vector<std::uint8_t>* digest);
HRESULT Sha256Of(const std::string& bytes, std::vector<std::uint8_t>* digest);

// S_OK when signature is the key's signature of digest; kSignatureInvalid
// from foundation/base/result.h otherwise, a malformed key or signature included.
HRESULT Verify(const std::vector<std::uint8_t>& publicPoint, const std::vector<std::uint8_t>& digest,
               const std::vector<std::uint8_t>& signature);

}  // namespace release_signature
