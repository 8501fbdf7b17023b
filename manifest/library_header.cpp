/*
 * Checks the first bytes of a library file against the file's real size, reading each field from a
 * fixed offset, and hands out the version only once every check has passed.
 */
#include "manifest/library_header.h"

namespace {

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionLowOffset = 8;
constexpr std::size_t kVersionHighOffset = 12;
constexpr std::size_t kFileSizeOffset = 24;
constexpr std::size_t kBodyOffsetOffset = 36;
constexpr std::size_t kBodyLengthOffset = 40;

// Put together byte by byte, so the machine's byte order and the alignment of bytes do not matter.
std::uint32_t ReadLe32(const unsigned char* bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

}  // namespace

bool ParseLibraryHeader(const unsigned char* bytes, std::size_t count, std::uint64_t fileSize,
                        std::uint64_t* version) {
  if (bytes == nullptr || version == nullptr) return false;
  if (count < kLibraryHeaderBytes || fileSize < kLibraryHeaderBytes) return false;
  if (bytes[kMagicOffset] != 'H' || bytes[kMagicOffset + 1] != 'L' || bytes[kMagicOffset + 2] != 'R' ||
      bytes[kMagicOffset + 3] != 'Z') {
    return false;
  }
  // The field has 32 bits, so a file of 4 GiB or more never matches.
  if (ReadLe32(bytes, kFileSizeOffset) != fileSize) return false;
  // In 64 bits, so offset + length cannot wrap past the file size.
  const std::uint64_t bodyOffset = ReadLe32(bytes, kBodyOffsetOffset);
  const std::uint64_t bodyLength = ReadLe32(bytes, kBodyLengthOffset);
  // The body may end exactly at the file's end: in a file of 100 bytes, offset 80 with length 20
  // passes and with length 21 fails.
  if (bodyOffset > fileSize || bodyOffset + bodyLength > fileSize) return false;
  *version = (static_cast<std::uint64_t>(ReadLe32(bytes, kVersionHighOffset)) << 32) |
             ReadLe32(bytes, kVersionLowOffset);
  return true;
}
