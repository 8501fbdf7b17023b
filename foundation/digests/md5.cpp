/*
 * Computes MD5 over input that arrives in pieces of arbitrary length. Update counts the bits and
 * hands the bytes to FeedBlocks, which calls Transform for each full 64 bytes and leaves the
 * remainder in block_. Finish sends the padding and the length through the same Update, then
 * writes out state_. The bit count doubles as the fill level of block_, so the two must change
 * together.
 */
#include "foundation/digests/md5.h"

#include <cstring>

#include "foundation/digests/block_feed.h"
#include "foundation/digests/little_endian.h"

namespace checksum {
namespace {

// s must lie between 1 and 31, since at 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The steps below use 4 to 23.
inline uint32_t Rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// The four auxiliary functions; F and G in the forms that need one operation
// fewer than the textbook ones and give the same values.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Takes the bit of x where z is set, since y ^ (x ^ y) is x, and the bit of y where z is clear.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step changes only the register passed as a. The calls rotate the argument order (a, d, c, b)
// instead of moving values between variables, so the order of the lines in Transform matters. The
// sums wrap modulo 2^32, as MD5 requires.
#define ORBIL_MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);                 \
  a = Rotl(a, s) + b;

}  // namespace

// A bit count of zero also marks block_ as empty, because Update derives the fill level from it.
void Md5::Reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  bits_[0] = 0;
  bits_[1] = 0;
  // The digest does not depend on this clearing: FeedBlocks transforms block_ only once all 64
  // bytes have been written.
  std::memset(block_, 0, sizeof(block_));
}

// Mixes one 64-byte block into state_ in four rounds of 16 steps. Each round reads all sixteen
// words once, in its own order modulo 16: the first goes up by 1 from word 0, the second by 5 from
// word 1, the third by 3 from word 5, the fourth by 7 from word 0.
void Md5::Transform(const unsigned char* block) {
  uint32_t x[16];
  // The block may lie in the caller's own buffer at any alignment, so the words are assembled from
  // bytes rather than read through a cast pointer.
  for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
  // The steps work on copies because state_ must keep its old values until the end, where they are
  // added to the result.
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  ORBIL_MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478u, 7)
  ORBIL_MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756u, 12)
  ORBIL_MD5_STEP(F, c, d, a, b, x[2], 0x242070dbu, 17)
  ORBIL_MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceeeu, 22)
  ORBIL_MD5_STEP(F, a, b, c, d, x[4], 0xf57c0fafu, 7)
  ORBIL_MD5_STEP(F, d, a, b, c, x[5], 0x4787c62au, 12)
  ORBIL_MD5_STEP(F, c, d, a, b, x[6], 0xa8304613u, 17)
  ORBIL_MD5_STEP(F, b, c, d, a, x[7], 0xfd469501u, 22)
  ORBIL_MD5_STEP(F, a, b, c, d, x[8], 0x698098d8u, 7)
  ORBIL_MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7afu, 12)
  ORBIL_MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1u, 17)
  ORBIL_MD5_STEP(F, b, c, d, a, x[11], 0x895cd7beu, 22)
  ORBIL_MD5_STEP(F, a, b, c, d, x[12], 0x6b901122u, 7)
  ORBIL_MD5_STEP(F, d, a, b, c, x[13], 0xfd987193u, 12)
  ORBIL_MD5_STEP(F, c, d, a, b, x[14], 0xa679438eu, 17)
  ORBIL_MD5_STEP(F, b, c, d, a, x[15], 0x49b40821u, 22)

  ORBIL_MD5_STEP(G, a, b, c, d, x[1], 0xf61e2562u, 5)
  ORBIL_MD5_STEP(G, d, a, b, c, x[6], 0xc040b340u, 9)
  ORBIL_MD5_STEP(G, c, d, a, b, x[11], 0x265e5a51u, 14)
  ORBIL_MD5_STEP(G, b, c, d, a, x[0], 0xe9b6c7aau, 20)
  ORBIL_MD5_STEP(G, a, b, c, d, x[5], 0xd62f105du, 5)
  ORBIL_MD5_STEP(G, d, a, b, c, x[10], 0x02441453u, 9)
  ORBIL_MD5_STEP(G, c, d, a, b, x[15], 0xd8a1e681u, 14)
  ORBIL_MD5_STEP(G, b, c, d, a, x[4], 0xe7d3fbc8u, 20)
  ORBIL_MD5_STEP(G, a, b, c, d, x[9], 0x21e1cde6u, 5)
  ORBIL_MD5_STEP(G, d, a, b, c, x[14], 0xc33707d6u, 9)
  ORBIL_MD5_STEP(G, c, d, a, b, x[3], 0xf4d50d87u, 14)
  ORBIL_MD5_STEP(G, b, c, d, a, x[8], 0x455a14edu, 20)
  ORBIL_MD5_STEP(G, a, b, c, d, x[13], 0xa9e3e905u, 5)
  ORBIL_MD5_STEP(G, d, a, b, c, x[2], 0xfcefa3f8u, 9)
  ORBIL_MD5_STEP(G, c, d, a, b, x[7], 0x676f02d9u, 14)
  ORBIL_MD5_STEP(G, b, c, d, a, x[12], 0x8d2a4c8au, 20)

  ORBIL_MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942u, 4)
  ORBIL_MD5_STEP(H, d, a, b, c, x[8], 0x8771f681u, 11)
  ORBIL_MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122u, 16)
  ORBIL_MD5_STEP(H, b, c, d, a, x[14], 0xfde5380cu, 23)
  ORBIL_MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44u, 4)
  ORBIL_MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9u, 11)
  ORBIL_MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60u, 16)
  ORBIL_MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70u, 23)
  ORBIL_MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6u, 4)
  ORBIL_MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fau, 11)
  ORBIL_MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085u, 16)
  ORBIL_MD5_STEP(H, b, c, d, a, x[6], 0x04881d05u, 23)
  ORBIL_MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039u, 4)
  ORBIL_MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5u, 11)
  ORBIL_MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8u, 16)
  ORBIL_MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665u, 23)

  ORBIL_MD5_STEP(I, a, b, c, d, x[0], 0xf4292244u, 6)
  ORBIL_MD5_STEP(I, d, a, b, c, x[7], 0x432aff97u, 10)
  ORBIL_MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7u, 15)
  ORBIL_MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039u, 21)
  ORBIL_MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3u, 6)
  ORBIL_MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92u, 10)
  ORBIL_MD5_STEP(I, c, d, a, b, x[10], 0xffeff47du, 15)
  ORBIL_MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1u, 21)
  ORBIL_MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4fu, 6)
  ORBIL_MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0u, 10)
  ORBIL_MD5_STEP(I, c, d, a, b, x[6], 0xa3014314u, 15)
  ORBIL_MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1u, 21)
  ORBIL_MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82u, 6)
  ORBIL_MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235u, 10)
  ORBIL_MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bbu, 15)
  ORBIL_MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391u, 21)

  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

#undef ORBIL_MD5_STEP

void Md5::Update(const void* bytes, std::size_t count) {
  if (count == 0) return;  // bytes may then be null
  const unsigned char* input = static_cast<const unsigned char*>(bytes);
  // Bytes waiting in block_, taken from the count before this piece is added. After 70 bytes the
  // count is 560 bits; 560 >> 3 is 70, and 70 & 0x3F leaves 6.
  const std::size_t buffered = (bits_[0] >> 3) & 0x3F;

  // The bit count is 64 bits wide and wraps, as RFC 1321 has it.
  const uint64_t addedBits = static_cast<uint64_t>(count) << 3;
  // A sum smaller than the old low word means it wrapped: 0xFFFFFFF8 plus 8 bits gives 0, so 1 is
  // carried into the high word. The old bits_[0] is needed for that comparison and is replaced
  // only afterwards.
  const uint32_t low = bits_[0] + static_cast<uint32_t>(addedBits);
  bits_[1] += static_cast<uint32_t>(addedBits >> 32) + (low < bits_[0] ? 1u : 0u);
  bits_[0] = low;

  FeedBlocks(block_, buffered, input, count, [this](const unsigned char* block) { Transform(block); });
}

// The length is saved first because Update counts the padding as well, which would otherwise end
// up in the stored length.
void Md5::Finish(unsigned char digest[kDigestSize]) {
  unsigned char length[8];
  Store32(length, bits_[0]);
  Store32(length + 4, bits_[1]);

  // One 0x80 byte, zeros up to 56 modulo 64, then the 64-bit bit count.
  static const unsigned char kPadding[64] = {0x80};
  const std::size_t buffered = (bits_[0] >> 3) & 0x3F;
  // Between 1 and 64 bytes, so kPadding is long enough. With 3 bytes buffered the padding is 53,
  // and 3 + 53 + 8 fills one block; with 60 it is 60, and 60 + 60 + 8 fills two.
  const std::size_t padding = buffered < 56 ? 56 - buffered : 120 - buffered;
  Update(kPadding, padding);
  Update(length, 8);

  // The eight length bytes completed the last block, so Transform has run on it and state_ is
  // final.
  for (int i = 0; i < 4; ++i) Store32(digest + 4 * i, state_[i]);
}

std::string Md5::FinishHex() {
  unsigned char digest[kDigestSize];
  Finish(digest);
  return ToHex(digest, kDigestSize);
}

// The high half of each byte comes first, so 0x0A becomes "0a". A count of 0 gives an empty
// string.
std::string ToHex(const unsigned char* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(count * 2, '0');
  for (std::size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace checksum
