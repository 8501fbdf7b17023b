#pragma once
// The decode loop of a pack, held in memory: one zlib stream into a buffer
// of the size the manifest gives, or, when it gives none, into a buffer that
// doubles until the whole output fits, within a limit. It knows no
// platform: zlib's uncompress comes in as a function pointer, so the same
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

// The most bytes a pack of a file of decodedSize bytes can have: zlib's
// compressBound, the stored blocks' worst case with the stream's header and
// check value.
constexpr std::uint64_t PackBound(std::uint64_t decodedSize) {
  return decodedSize + (decodedSize >> 12) + (decodedSize >> 14) + (decodedSize >> 25) + 13;
}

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
  kTooLarge,     // the stream holds more than its size or the limit: decoding stopped there
  kFailed,       // corrupt stream, zlib out of memory, or a size past the limits
};

// Decodes the stream of packSize bytes. With expectedSize given (not 0) the
// output is decoded into exactly that room in one call: a stream that holds
// more stops there as kTooLarge, one that holds less decodes (and is the
// caller's to refuse). With expectedSize 0 the room doubles up to limit
// (at most kMaxDecodedSize), and a stream that holds more is kTooLarge. A
// known size beyond kMaxDecodedSize fails before any buffer is asked for.
// On success *output holds *outputSize bytes.
DecodeStatus Decode(UncompressFn uncompress, const unsigned char* pack, std::uint32_t packSize,
                    std::uint32_t expectedSize, std::uint64_t limit, Buffer* output, std::uint32_t* outputSize);

}  // namespace packinflate
