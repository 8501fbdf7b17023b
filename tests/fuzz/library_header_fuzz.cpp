// Any bytes as the start of a data library file. The check reads only the
// first 80 bytes and accepts them only with the magic, the file's own size
// and a body inside the file; the version it gives is the header's.

#include <cstddef>
#include <cstdint>

#include "manifest/library_header.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void Check(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize) {
  std::uint64_t version = 0x5A5A5A5A5A5A5A5Au;
  const bool whole = ParseLibraryHeader(data, size, fileSize, &version);
  if (!whole) {
    fuzzcheck::Require(version == 0x5A5A5A5A5A5A5A5Au, "a refused header leaves the version alone");
  } else {
    fuzzcheck::Require(size >= kLibraryHeaderBytes && data[0] == 'H' && data[1] == 'L' && data[2] == 'R' &&
                           data[3] == 'Z',
                       "an accepted header is whole and has the magic");
    fuzzcheck::Require(Le32(data + 24) == fileSize, "an accepted header gives the file's size");
    fuzzcheck::Require(static_cast<std::uint64_t>(Le32(data + 36)) + Le32(data + 40) <= fileSize,
                       "an accepted header's body lies in the file");
    fuzzcheck::Require(version == ((static_cast<std::uint64_t>(Le32(data + 12)) << 32) | Le32(data + 8)),
                       "the version is the header's");
  }
  // The component reads just the header; the bytes after it change nothing.
  if (size >= kLibraryHeaderBytes) {
    std::uint64_t headerOnly = 0;
    fuzzcheck::Require(ParseLibraryHeader(data, kLibraryHeaderBytes, fileSize, &headerOnly) == whole,
                       "only the first 80 bytes count");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(data, size, size);
  // The size the header claims, so that the body checks are reached even
  // when the input is shorter than the file it describes.
  if (size >= 28) Check(data, size, Le32(data + 24));
  std::uint64_t version = 0;
  fuzzcheck::Require(!ParseLibraryHeader(nullptr, size, size, &version), "no bytes, no header");
  fuzzcheck::Require(!ParseLibraryHeader(data, size, size, nullptr), "no version, no header");
  return 0;
}
