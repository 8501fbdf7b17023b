#include "foundation/digests/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

struct CrcCase {
  std::string bytes;
  uint32_t crc;  // as zlib's crc32 gives it
};

const CrcCase kCrcCases[] = {
    {"", 0x00000000u},
    {"a", 0xe8b7be43u},
    {"123456789", 0xcbf43926u},
    {"The quick brown fox jumps over the lazy dog", 0x414fa339u},
    {std::string(4096, '\xff'), 0xf154670au},
    {std::string(4096, '\0'), 0xc71c0011u},
    {Pattern(100000), 0x92858800u},
};

TEST(Crc32, MatchesZlib) {
  for (const auto& c : kCrcCases)
    EXPECT_EQ(c.crc, checksum::Crc32(0, c.bytes.data(), c.bytes.size())) << "length " << c.bytes.size();
}

// Files are checked chunk by chunk as they are read; any split, including
// ones that leave the eight-byte steps misaligned, must give the same value.
TEST(Crc32, IncrementalEqualsOneCall) {
  const std::string bytes = Pattern(100000);
  const std::size_t chunkSizes[] = {1, 3, 7, 8, 9, 1023, 4096};
  for (std::size_t chunk : chunkSizes) {
    uint32_t crc = 0;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      const std::size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
      crc = checksum::Crc32(crc, bytes.data() + at, n);
    }
    EXPECT_EQ(0x92858800u, crc) << "chunks of " << chunk;
  }
  // A start that is not aligned to four bytes.
  const std::string shifted = "x" + bytes;
  EXPECT_EQ(0x92858800u, checksum::Crc32(0, shifted.data() + 1, bytes.size()));
}

// The bit-by-bit definition, for lengths and offsets that reach every way
// through the code: the tables alone, the carry-less multiply from 64
// bytes on (in steps of 64 and 16), and the tail after it.
uint32_t BitwiseCrc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    c ^= byte;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

TEST(Crc32, MatchesTheDefinitionForEveryLengthAndOffset) {
  const std::string bytes = Pattern(600);
  for (std::size_t offset = 0; offset < 17; ++offset) {
    for (std::size_t length = 0; offset + length <= 300; ++length) {
      const std::string part = bytes.substr(offset, length);
      ASSERT_EQ(BitwiseCrc(part), checksum::Crc32(0, part.data(), part.size())) << offset << " " << length;
      ASSERT_EQ(BitwiseCrc(part), checksum::Crc32(0, bytes.data() + offset, length)) << offset << " " << length;
    }
  }
  EXPECT_EQ(BitwiseCrc("x" + bytes), checksum::Crc32(checksum::Crc32(0, "x", 1), bytes.data(), bytes.size()));
}

TEST(Crc32, CombineJoinsTheCrcsOfTwoParts) {
  const std::string bytes = Pattern(100000);
  for (std::size_t split : {0u, 1u, 63u, 4096u, 65536u, 99999u, 100000u}) {
    const uint32_t first = checksum::Crc32(0, bytes.data(), split);
    const uint32_t second = checksum::Crc32(0, bytes.data() + split, bytes.size() - split);
    EXPECT_EQ(0x92858800u, checksum::Crc32Combine(first, second, bytes.size() - split)) << split;
  }
  // Long second parts take the power of x by squaring.
  const std::string zeros(1u << 20, '\0');
  const uint32_t head = checksum::Crc32(0, "head", 4);
  EXPECT_EQ(checksum::Crc32(head, zeros.data(), zeros.size()),
            checksum::Crc32Combine(head, checksum::Crc32(0, zeros.data(), zeros.size()), zeros.size()));
}

TEST(Crc32, HexIsEightLowerCaseDigits) {
  EXPECT_EQ("cbf43926", checksum::Crc32Hex(0xcbf43926u));
  EXPECT_EQ("00000000", checksum::Crc32Hex(0));
  EXPECT_EQ("0000abcd", checksum::Crc32Hex(0xABCDu));
  EXPECT_EQ("ffffffff", checksum::Crc32Hex(0xFFFFFFFFu));
}

}  // namespace
