#pragma once
// How MD5 and SHA-256 take their input: in blocks of 64 bytes, whatever
// lengths the caller's pieces have.

#include <cstddef>
#include <cstring>

namespace checksum {

constexpr std::size_t kDigestBlockBytes = 64;

// Feeds count bytes of input to transform, one block at a time. The block
// that holds buffered bytes already is filled first; whole blocks then go
// straight from the caller's bytes, without a copy; what is left waits in
// block for the next piece.
template <typename Transform>
void FeedBlocks(unsigned char* block, std::size_t buffered, const unsigned char* input, std::size_t count,
                Transform transform) {
  std::size_t offset = 0;
  if (buffered != 0) {
    const std::size_t room = kDigestBlockBytes - buffered;
    if (count < room) {
      std::memcpy(block + buffered, input, count);
      return;
    }
    std::memcpy(block + buffered, input, room);
    transform(block);
    offset = room;
  }
  for (; offset + kDigestBlockBytes <= count; offset += kDigestBlockBytes) transform(input + offset);
  if (offset < count) std::memcpy(block, input + offset, count - offset);
}

}  // namespace checksum
