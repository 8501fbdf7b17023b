#pragma once
// The decode loop of a pack, held in memory: one zlib stream into a buffer
// that doubles until the whole output fits, within fixed limits. It knows
// no platform: zlib's uncompress comes in as a function pointer, so the same
// loop runs against the bound zlib1.dll and against a native zlib.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace packinflate {

// zlib's uncompress. unsigned long is zlib's uLongf wherever it is built
// (32 bits on Windows), and the C calling convention is the default one.
using UncompressFn = int (*)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                             unsigned long sourceLen);

constexpr int kZlibOk = 0;
constexpr int kZlibBufferTooSmall = -5;  // Z_BUF_ERROR

// A larger pack is not read; a larger output is never asked for.
constexpr std::uint64_t kMaxPackSize = 1000000000;
constexpr std::uint64_t kMaxDecodedSize = 1000000000;
// Where the doubling starts when the decoded size is not known, unless the
// pack itself is larger.
constexpr std::uint32_t kFirstCapacityWhenUnknown = 1000000;

struct FreeBuffer {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using Buffer = std::unique_ptr<unsigned char[], FreeBuffer>;

// Uninitialised, for bytes that are filled at once; null when memory runs
// out. Never of size 0.
Buffer Allocate(std::size_t size);

enum class DecodeStatus {
  kDecoded,
  kOutOfMemory,  // no buffer for the output
  kFailed,       // corrupt stream, zlib out of memory, or past the limits
};

// Decodes the stream of packSize bytes. expectedSize 0 means the decoded
// size is not known; a known size beyond the output limit fails before any
// buffer is asked for, and a correct one decodes in one call. On success
// *output holds *outputSize bytes (which need not be expectedSize).
DecodeStatus Decode(UncompressFn uncompress, const unsigned char* pack, std::uint32_t packSize,
                    std::uint32_t expectedSize, Buffer* output, std::uint32_t* outputSize);

}  // namespace packinflate
