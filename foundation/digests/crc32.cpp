#include "foundation/digests/crc32.h"

#include <array>

#include "foundation/digests/crc32_clmul.h"
#include "foundation/digests/little_endian.h"

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#define ORBIL_CPUID_MSVC 1
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define ORBIL_CPUID_GNU 1
#endif

namespace checksum {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Eight tables, so that eight bytes are folded per step (slicing by eight):
// table[0] is the classic byte table, table[k][b] the CRC of byte b followed
// by k zero bytes.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][b] = c;
  }
  for (uint32_t b = 0; b < 256; ++b) {
    for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// Runs of at least this many bytes go to the carry-less multiply.
constexpr std::size_t kFoldMinimum = 64;

// PCLMULQDQ (CPUID 1, ECX bit 1) and SSE2 (EDX bit 26).
bool ProcessorCanFold() {
  static const bool can = [] {
    if (!ClmulFoldBuilt()) return false;
    unsigned ecx = 0;
    unsigned edx = 0;
#if defined(ORBIL_CPUID_MSVC)
    int info[4] = {};
    __cpuid(info, 1);
    ecx = static_cast<unsigned>(info[2]);
    edx = static_cast<unsigned>(info[3]);
#elif defined(ORBIL_CPUID_GNU)
    unsigned eax = 0;
    unsigned ebx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
#endif
    return (ecx & (1u << 1)) != 0 && (edx & (1u << 26)) != 0;
  }();
  return can;
}

// a(x) times b(x) modulo the polynomial, both bit-reflected.
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1u) ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x to the power 8 * bytes, modulo the polynomial: the shift of a CRC over
// that many zero bytes.
uint32_t XPowerOfBytes(uint64_t bytes) {
  uint32_t power = 1u << 31;           // x^0
  uint32_t square = 1u << 23;          // x^8, the shift of one byte
  for (; bytes != 0; bytes >>= 1) {
    if (bytes & 1u) power = MultiplyModP(power, square);
    square = MultiplyModP(square, square);
  }
  return power;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const void* bytes, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint32_t c = ~crc;
  if (count >= kFoldMinimum && ProcessorCanFold()) {
    const std::size_t folded = count & ~static_cast<std::size_t>(15);
    c = ClmulFold(c, p, folded);
    p += folded;
    count -= folded;
  }
  while (count >= 8) {
    const uint32_t one = Load32(p) ^ c;
    const uint32_t two = Load32(p + 4);
    c = kTables[7][one & 0xFF] ^ kTables[6][(one >> 8) & 0xFF] ^ kTables[5][(one >> 16) & 0xFF] ^
        kTables[4][one >> 24] ^ kTables[3][two & 0xFF] ^ kTables[2][(two >> 8) & 0xFF] ^
        kTables[1][(two >> 16) & 0xFF] ^ kTables[0][two >> 24];
    p += 8;
    count -= 8;
  }
  while (count-- > 0) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
  return ~c;
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
  return MultiplyModP(XPowerOfBytes(secondLength), first) ^ second;
}

std::string Crc32Hex(uint32_t crc) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[i] = kDigits[crc & 0xF];
    crc >>= 4;
  }
  return text;
}

}  // namespace checksum
