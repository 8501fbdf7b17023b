// Any bytes as a pack: the decode loop against the system's zlib. A stream
// that zlib decodes in one generous call must come out the same, byte for
// byte, when the manifest's size leaves it room (unknown, exact or one
// more), and stop in one call as too large when that size is smaller; with
// no size it comes out whole within a limit that leaves it room and stops
// at one that does not. A stream zlib refuses must never decode or run out
// of memory. Sizes past the limits are refused before anything is decoded.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tests/fuzz/fuzz_check.h"
#include "transfer/pack_inflate.h"

namespace {

using fuzzcheck::Require;
using packinflate::DecodeStatus;

// zlib cannot expand a stream by more than about 1032 to 1.
std::size_t MostDecodedBytes(std::size_t packSize) { return packSize * 1040 + 1024; }

// Calls of uncompress in the current decode.
int g_calls = 0;

int CountingUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                       unsigned long sourceLen) {
  ++g_calls;
  return ::uncompress(dest, destLen, source, sourceLen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t room = MostDecodedBytes(size);
  std::unique_ptr<unsigned char[]> expected(new unsigned char[room]);
  unsigned long expectedLength = static_cast<unsigned long>(room);
  const int reference = ::uncompress(expected.get(), &expectedLength, data, static_cast<unsigned long>(size));
  Require(reference != Z_BUF_ERROR, "no stream decodes to more than the bound");

  const auto packSize = static_cast<std::uint32_t>(size);
  const auto length = static_cast<std::uint32_t>(expectedLength);
  const auto decode = [&](std::uint32_t claim, std::uint64_t limit, packinflate::Buffer* output,
                          std::uint32_t* outputSize) {
    g_calls = 0;
    return packinflate::Decode(CountingUncompress, data, packSize, claim, limit, output, outputSize);
  };
  const std::uint32_t claims[] = {0, 1, length, length + 1, length / 3 + 1};
  for (const std::uint32_t claim : claims) {
    packinflate::Buffer output;
    std::uint32_t outputSize = 0;
    const DecodeStatus status = decode(claim, packinflate::kMaxDecodedSize, &output, &outputSize);
    if (reference != Z_OK) {
      Require(status != DecodeStatus::kDecoded && status != DecodeStatus::kOutOfMemory && !output,
              "a refused stream never decodes");
      continue;
    }
    if (claim != 0 && claim < length) {
      Require(status == DecodeStatus::kTooLarge && !output && g_calls == 1,
              "a stream larger than its size stops there, in one call");
      continue;
    }
    Require(status == DecodeStatus::kDecoded, "a good stream with room decodes");
    Require(outputSize == length && std::memcmp(output.get(), expected.get(), length) == 0,
            "the output is the stream's");
    if (claim != 0) Require(g_calls == 1, "a size with room decodes in one call");
  }

  if (reference == Z_OK && length > 1) {
    // Without a size, the limit is all the room a stream gets.
    packinflate::Buffer output;
    std::uint32_t outputSize = 0;
    Require(decode(0, length - 1, &output, &outputSize) == DecodeStatus::kTooLarge && !output,
            "an unknown size stops at the limit");
    Require(decode(0, length, &output, &outputSize) == DecodeStatus::kDecoded && outputSize == length,
            "an unknown size decodes whole within a limit that leaves it room");
  }

  // Past the output limit nothing is decoded at all.
  packinflate::Buffer output;
  std::uint32_t outputSize = 0;
  Require(decode(static_cast<std::uint32_t>(packinflate::kMaxDecodedSize) + 1, packinflate::kMaxDecodedSize, &output,
                 &outputSize) == DecodeStatus::kFailed &&
              g_calls == 0,
          "a size past the limit is refused before decoding");
  return 0;
}
