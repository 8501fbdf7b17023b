#include "foundation/digests/crc32_clmul.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define ORBIL_CRC_CLMUL 1
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace checksum {

#if defined(ORBIL_CRC_CLMUL)

namespace {

// Powers of x modulo the polynomial, bit-reflected, for folding 512 bits
// (k1, k2) and 128 bits (k3, k4), the reduction of 64 bits to 32 (k5) and
// the Barrett reduction (the polynomial and its quotient).
inline __m128i Pair(std::uint32_t lowHigh, std::uint32_t low, std::uint32_t highHigh, std::uint32_t high) {
  return _mm_set_epi32(static_cast<int>(highHigh), static_cast<int>(high), static_cast<int>(lowHigh),
                       static_cast<int>(low));
}

// x times the low constant of k for its low half, the high constant for
// its high half, added (the sum of carry-less products folds x forward).
inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

inline __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

bool ClmulFoldBuilt() { return true; }

std::uint32_t ClmulFold(std::uint32_t state, const unsigned char* p, std::size_t count) {
  const __m128i k1k2 = Pair(0x00000001u, 0x54442bd4u, 0x00000001u, 0xc6e41596u);
  const __m128i k3k4 = Pair(0x00000001u, 0x751997d0u, 0x00000000u, 0xccaa009eu);
  const __m128i k5 = Pair(0x00000001u, 0x63cd6124u, 0x00000000u, 0x00000000u);
  const __m128i poly = Pair(0x00000001u, 0xdb710641u, 0x00000001u, 0xf7011641u);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  count -= 64;
  for (; count >= 64; p += 64, count -= 64) {
    x1 = _mm_xor_si128(Fold(x1, k1k2), Load(p));
    x2 = _mm_xor_si128(Fold(x2, k1k2), Load(p + 16));
    x3 = _mm_xor_si128(Fold(x3, k1k2), Load(p + 32));
    x4 = _mm_xor_si128(Fold(x4, k1k2), Load(p + 48));
  }
  x1 = _mm_xor_si128(Fold(x1, k3k4), x2);
  x1 = _mm_xor_si128(Fold(x1, k3k4), x3);
  x1 = _mm_xor_si128(Fold(x1, k3k4), x4);
  for (; count >= 16; p += 16, count -= 16) x1 = _mm_xor_si128(Fold(x1, k3k4), Load(p));

  // 128 bits to 64: the low half times k4, added to the high half.
  const __m128i lowDwords = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  // 64 bits to 32 (and 32 more for the reduction).
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, lowDwords), k5, 0x00), _mm_srli_si128(x1, 4));
  // Barrett reduction to the 32-bit remainder.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, lowDwords), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, lowDwords), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

#else

bool ClmulFoldBuilt() { return false; }

std::uint32_t ClmulFold(std::uint32_t state, const unsigned char*, std::size_t) { return state; }

#endif

}  // namespace checksum
