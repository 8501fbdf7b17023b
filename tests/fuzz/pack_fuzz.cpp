// Any bytes as a pack: the decode loop against the system's zlib. A stream
// that zlib decodes in one generous call must come out the same, byte for
// byte, whatever size the manifest claims (unknown, exact, far too small or
// one more); a stream it refuses must fail, never decode or run out of
// memory. Sizes past the limits are refused before anything is decoded.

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
  const std::uint32_t claims[] = {0, 1, length, length + 1, length / 3 + 1};
  for (const std::uint32_t claim : claims) {
    packinflate::Buffer output;
    std::uint32_t outputSize = 0;
    g_calls = 0;
    const DecodeStatus status = packinflate::Decode(CountingUncompress, data, packSize, claim, &output, &outputSize);
    if (reference != Z_OK) {
      Require(status == DecodeStatus::kFailed && !output, "a refused stream fails");
      continue;
    }
    Require(status == DecodeStatus::kDecoded, "a good stream decodes");
    Require(outputSize == length && std::memcmp(output.get(), expected.get(), length) == 0,
            "the output is the stream's");
    if (claim == length && length != 0) Require(g_calls == 1, "a correct size decodes in one call");
  }

  // Past the output limit nothing is decoded at all.
  packinflate::Buffer output;
  std::uint32_t outputSize = 0;
  g_calls = 0;
  Require(packinflate::Decode(CountingUncompress, data, packSize,
                              static_cast<std::uint32_t>(packinflate::kMaxDecodedSize) + 1, &output,
                              &outputSize) == DecodeStatus::kFailed &&
              g_calls == 0,
          "a size past the limit is refused before decoding");
  return 0;
}
