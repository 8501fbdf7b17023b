#include "foundation/crc32.h"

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

const CrcCase kCases[] = {
    {"", 0x00000000u},
    {"a", 0xe8b7be43u},
    {"123456789", 0xcbf43926u},
    {"The quick brown fox jumps over the lazy dog", 0x414fa339u},
    {std::string(4096, '\xff'), 0xf154670au},
    {std::string(4096, '\0'), 0xc71c0011u},
    {Pattern(100000), 0x92858800u},
};

TEST(Crc32, MatchesZlib) {
  for (const auto& c : kCases)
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

TEST(Crc32, HexIsEightLowerCaseDigits) {
  EXPECT_EQ("cbf43926", checksum::Crc32Hex(0xcbf43926u));
  EXPECT_EQ("00000000", checksum::Crc32Hex(0));
  EXPECT_EQ("0000abcd", checksum::Crc32Hex(0xABCDu));
  EXPECT_EQ("ffffffff", checksum::Crc32Hex(0xFFFFFFFFu));
}

}  // namespace
