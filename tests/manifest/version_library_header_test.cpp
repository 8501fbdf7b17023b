/*
 * Builds library headers in memory and checks that ParseLibraryHeader takes the version from a
 * consistent one and refuses the others. Header fills in valid fields, and a test may then
 * overwrite some of them. Parse receives the file size separately, so the size stated in the
 * header can be made to disagree with it.
 */
#include "manifest/library_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Stores the low byte first and only overwrites, so bytes must already reach offset + 3.
void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A header of a file of fileSize bytes with version 2.1.3.4 and the body
// right after the header.
std::string Header(std::uint32_t fileSize) {
  std::string bytes(kLibraryHeaderBytes, '\0');
  bytes.replace(0, 4, "HLRZ");
  PutLe32(bytes, 8, (3u << 16) | 4u);
  PutLe32(bytes, 12, (2u << 16) | 1u);
  PutLe32(bytes, 24, fileSize);
  PutLe32(bytes, 36, 80);
  // For fileSize 79 this wraps to 0xFFFFFFFF, so that case carries an oversized body length as
  // well.
  PutLe32(bytes, 40, fileSize - 80);
  return bytes;
}

bool Parse(const std::string& bytes, std::uint64_t fileSize, std::uint64_t* version) {
  return ParseLibraryHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), fileSize, version);
}

TEST(LibraryHeader, AValidHeaderGivesItsVersion) {
  std::uint64_t version = 0;
  ASSERT_TRUE(Parse(Header(100), 100, &version));
  EXPECT_EQ((2ull << 48) | (1ull << 32) | (3ull << 16) | 4ull, version);
}

// The body offset 80 equals the file size here, which is allowed with length 0; offset 101 in a
// file of 100 is refused below even with length 0.
TEST(LibraryHeader, AHeaderOnlyFileWithAnEmptyBodyIsValid) {
  std::uint64_t version = 0;
  EXPECT_TRUE(Parse(Header(80), 80, &version));
}

TEST(LibraryHeader, BrokenHeadersAreRefusedAndLeaveTheVersion) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t fileSize;
  };
  std::string badMagic = Header(100);
  badMagic[3] = 'X';
  std::string lowerMagic = Header(100);
  lowerMagic[0] = 'h';
  std::string bodyPastEnd = Header(100);
  // The body starts at 80 of 100 bytes, so 20 is the longest length that fits.
  PutLe32(bodyPastEnd, 40, 21);
  std::string offsetPastEnd = Header(100);
  PutLe32(offsetPastEnd, 36, 101);
  PutLe32(offsetPastEnd, 40, 0);
  // Offset plus length wraps around in 32 bits to a small number.
  std::string wrapping = Header(100);
  PutLe32(wrapping, 36, 90);
  // 90 + 0xFFFFFFF0 is 74 in 32 bits, which would pass as inside the 100 bytes.
  PutLe32(wrapping, 40, 0xFFFFFFF0u);
  const Case cases[] = {
      {"size field one byte more than the file", Header(101), 100},
      {"size field one byte less than the file", Header(99), 100},
      {"magic", badMagic, 100},
      {"magic in lower case", lowerMagic, 100},
      {"body beyond the file", bodyPastEnd, 100},
      {"body offset beyond the file", offsetPastEnd, 100},
      {"offset plus length wraps", wrapping, 100},
      {"fewer than 80 bytes read", Header(100).substr(0, 79), 100},
      {"file shorter than a header", Header(79), 79},
  };
  for (const Case& c : cases) {
    // Starting from 7 reveals a write made before the header was refused.
    std::uint64_t version = 7;
    EXPECT_FALSE(Parse(c.bytes, c.fileSize, &version)) << c.what;
    EXPECT_EQ(7u, version) << c.what;
  }
}

TEST(LibraryHeader, NoBytesOrNoSlotIsRefused) {
  std::uint64_t version = 0;
  EXPECT_FALSE(ParseLibraryHeader(nullptr, 80, 80, &version));
  const std::string bytes = Header(80);
  EXPECT_FALSE(ParseLibraryHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 80, nullptr));
}

}  // namespace
