#include "transfer/pack_inflate.h"

namespace packinflate {

Buffer Allocate(std::size_t size) { return Buffer(static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size))); }

DecodeStatus Decode(UncompressFn uncompress, const unsigned char* pack, std::uint32_t packSize,
                    std::uint32_t expectedSize, std::uint64_t limit, Buffer* output, std::uint32_t* outputSize) {
  if (expectedSize > kMaxDecodedSize) return DecodeStatus::kFailed;
  if (limit > kMaxDecodedSize) limit = kMaxDecodedSize;
  std::uint64_t capacity = expectedSize;
  if (capacity == 0) {
    capacity = packSize > kFirstCapacityWhenUnknown ? packSize : kFirstCapacityWhenUnknown;
    if (capacity > limit) capacity = limit;
  }

  for (;;) {
    // Not cleared first: only the bytes zlib reports as written are ever
    // used, and clearing small blocks costs a pass over them.
    Buffer buffer = Allocate(static_cast<std::size_t>(capacity));
    if (!buffer) return DecodeStatus::kOutOfMemory;
    unsigned long length = static_cast<unsigned long>(capacity);
    const int z = uncompress(buffer.get(), &length, pack, packSize);
    if (z == kZlibOk) {
      *output = std::move(buffer);
      *outputSize = static_cast<std::uint32_t>(length);
      return DecodeStatus::kDecoded;
    }
    if (z != kZlibBufferTooSmall) return DecodeStatus::kFailed;  // corrupt stream or zlib out of memory
    // A size the manifest gives is all the room the file gets, and the
    // limit all that one of unknown size gets.
    if (expectedSize != 0 || capacity >= limit) return DecodeStatus::kTooLarge;
    capacity = capacity * 2 > limit ? limit : capacity * 2;
  }
}

}  // namespace packinflate
