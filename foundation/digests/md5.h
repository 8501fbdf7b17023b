#pragma once
// MD5 message digest (RFC 1321), fed incrementally. Used to check utility
// downloads against the digest the host expects; the web file feeds every
// chunk it writes, so the digest is ready the moment the body ends.

#include <cstddef>
#include <cstdint>
#include <string>

namespace checksum {

class Md5 {
 public:
  static constexpr std::size_t kDigestSize = 16;

  Md5() { Reset(); }

  // Back to the empty message.
  void Reset();
  void Update(const void* bytes, std::size_t count);
  // Pads, finishes and writes the 16 digest bytes. The object must be Reset
  // before it is fed again.
  void Finish(unsigned char digest[kDigestSize]);
  // Finish, written as 32 lower-case hexadecimal digits in byte order.
  std::string FinishHex();

 private:
  void Transform(const unsigned char* block);

  uint32_t state_[4];
  uint32_t bits_[2];  // count of bits hashed, low word first
  unsigned char block_[64];
};

// Lower-case hexadecimal, two digits per byte, in byte order.
std::string ToHex(const unsigned char* bytes, std::size_t count);

}  // namespace checksum
