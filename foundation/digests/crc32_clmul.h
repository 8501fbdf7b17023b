#pragma once
// The CRC-32 of long runs of bytes with the processor's carry-less multiply
// (PCLMULQDQ): 64 bytes are folded per step, several times faster than the
// table method. Only for processors that have it (checksum::Crc32 asks);
// this file alone is compiled with the instruction set enabled, so nothing
// else can reach those instructions unasked.

#include <cstddef>
#include <cstdint>

namespace checksum {

// Whether this build carries the folding at all (an x86 target).
bool ClmulFoldBuilt();

// Continues the table method's running state (the CRC before its final
// inversion) over count bytes, count a multiple of 16 and at least 64.
std::uint32_t ClmulFold(std::uint32_t state, const unsigned char* bytes, std::size_t count);

}  // namespace checksum
