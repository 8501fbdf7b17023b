#pragma once
// SHA-256 (FIPS 180-4), fed incrementally. The digest a signed manifest pins
// each file with, the digest its signature is made over, and the hash of a
// machine's rollout bucket. Pure, so the bucket builds and is tested natively
// with the same code the component runs.

#include <array>
#include <cstddef>
#include <cstdint>

namespace checksum {

class Sha256 {
 public:
  static constexpr std::size_t kDigestSize = 32;
  using Digest = std::array<std::uint8_t, kDigestSize>;

  Sha256() { Reset(); }

  // Back to the empty message.
  void Reset();
  void Update(const void* bytes, std::size_t count);
  // Pads and finishes; the object must be Reset before it is fed again.
  Digest Finish();

 private:
  void Transform(const std::uint8_t* block);

  std::uint32_t state_[8];
  std::uint64_t bytes_;  // count of bytes hashed
  std::uint8_t block_[64];
};

// The digest of one whole message.
Sha256::Digest Sha256Of(const void* bytes, std::size_t count);

}  // namespace checksum
