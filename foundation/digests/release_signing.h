#pragma once
// The release tool's half of signed releases: making a key pair and signing
// a digest (foundation/digests/release_signature says what is signed). The component
// itself only verifies.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace release_signature {

struct KeyPair {
  std::vector<std::uint8_t> publicPoint;  // X then Y, 64 bytes
  std::vector<std::uint8_t> privateScalar;  // d, 32 bytes
};

HRESULT GenerateKeyPair(KeyPair* pair);

// signature: 64 bytes, r then s.
HRESULT Sign(const KeyPair& pair, const std::vector<std::uint8_t>& digest, std::vector<std::uint8_t>* signature);

}  // namespace release_signature
