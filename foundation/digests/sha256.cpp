/*
 * Computes SHA-256 over input fed in pieces or, through Sha256Of, in one call. Update counts the
 * bytes and passes them to FeedBlocks, which runs Transform on each full 64-byte block and keeps
 * the remainder in block_. Finish adds padding and length by way of Update and then reads the
 * digest from state_. The byte count also tells how full block_ is, so a finished object needs
 * Reset before it takes a new message.
 */
#include "foundation/digests/sha256.h"

#include <cstring>

#include "foundation/digests/block_feed.h"

namespace checksum {
namespace {

// The message schedule and the state are big-endian words, assembled from
// bytes: independent of the host's byte order and alignment.
inline std::uint32_t LoadBig32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// The highest byte goes first: 0x01020304 is stored as 01 02 03 04.
inline void StoreBig32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// s must lie between 1 and 31, or one of the shifts would be by 32 and undefined; the calls here
// use 2 to 25.
inline std::uint32_t Rotr(std::uint32_t v, int s) { return (v >> s) | (v << (32 - s)); }

// Transform adds entry i in round i, so the order of the table matters as much as its values.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

}  // namespace

void Sha256::Reset() {
  static constexpr std::uint32_t kInitial[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                                0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  std::memcpy(state_, kInitial, sizeof(state_));
  // Zero also marks block_ as empty for the next Update.
  bytes_ = 0;
  std::memset(block_, 0, sizeof(block_));
}

void Sha256::Transform(const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBig32(block + 4 * i);
  // Extends the 16 message words to 64. Each new word needs those 16, 15, 7 and 2 places back, so
  // the loop must run upwards. The last term of s0 and s1 is a plain shift, unlike in the rounds
  // below, where all three are rotations.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
    // Takes the bit of f where e is set and the bit of g where it is clear.
    const std::uint32_t choose = g ^ (e & (f ^ g));
    const std::uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
    const std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
    // A bit is set when at least two of a, b and c have it: with a = 1, b = 0, c = 1 the second
    // half gives 1 & (1 | 0) = 1.
    const std::uint32_t majority = (a & b) | (c & (a | b));
    const std::uint32_t t2 = s0 + majority;
    // The registers move from h down so that each value is read before it is overwritten. t1 and
    // t2 were computed beforehand because they need the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adds the result to the state from before this block, which is why the rounds worked on copies.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Update(const void* bytes, std::size_t count) {
  if (count == 0) return;  // bytes may then be null
  const std::uint8_t* input = static_cast<const std::uint8_t*>(bytes);
  // Must be read before bytes_ grows, as FeedBlocks needs the fill level from before this piece.
  const std::size_t buffered = static_cast<std::size_t>(bytes_ & 0x3F);
  bytes_ += count;

  FeedBlocks(block_, buffered, input, count, [this](const unsigned char* block) { Transform(block); });
}

Sha256::Digest Sha256::Finish() {
  // The length in bits, big-endian, as it was before the padding.
  const std::uint64_t bits = bytes_ << 3;
  std::uint8_t length[8];
  StoreBig32(length, static_cast<std::uint32_t>(bits >> 32));
  StoreBig32(length + 4, static_cast<std::uint32_t>(bits));

  // One 0x80 byte, zeros up to 56 modulo 64, then the 64-bit bit count.
  static const std::uint8_t kPadding[64] = {0x80};
  const std::size_t buffered = static_cast<std::size_t>(bytes_ & 0x3F);
  // With 55 bytes buffered a single padding byte is enough, as 55 + 1 + 8 = 64. With 56 the length
  // no longer fits, so 64 bytes are added and 56 + 64 + 8 = 128 fills two blocks.
  const std::size_t padding = buffered < 56 ? 56 - buffered : 120 - buffered;
  Update(kPadding, padding);
  Update(length, 8);

  Digest digest;
  for (int i = 0; i < 8; ++i) StoreBig32(digest.data() + 4 * i, state_[i]);
  return digest;
}

// A count of 0 gives the digest of the empty message, and bytes is then not read.
Sha256::Digest Sha256Of(const void* bytes, std::size_t count) {
  Sha256 sha;
  sha.Update(bytes, count);
  return sha.Finish();
}

}  // namespace checksum
