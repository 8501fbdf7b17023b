#pragma once
// CRC-32 as zlib's crc32 computes it (IEEE polynomial, reflected, 0xEDB88320,
// initial and final inversion), fed incrementally. Manifests give the CRC of
// each file as 8 lower-case hexadecimal digits; a file already downloaded
// whose size and CRC match is reused. Long runs go through the processor's
// carry-less multiply where it has one, the tables otherwise.

#include <cstddef>
#include <cstdint>
#include <string>

namespace checksum {

// Continues crc over count more bytes; start with 0, as with zlib:
// Crc32(Crc32(0, a, n), b, m) equals the CRC of a followed by b.
uint32_t Crc32(uint32_t crc, const void* bytes, std::size_t count);

// The CRC of a followed by b from the CRC of each and the length of b, as
// zlib's crc32_combine: parts of one file checked apart come together.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

// 8 lower-case hexadecimal digits, zero-padded.
std::string Crc32Hex(uint32_t crc);

}  // namespace checksum
