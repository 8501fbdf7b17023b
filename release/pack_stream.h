#pragma once
// Packs written and checked without holding a file in memory. The pack is
// one zlib stream (the bound zlib1.dll's deflate, level 9), written chunk
// by chunk while the file's size and CRC-32 are taken in the same pass. The
// check is the component's own decoder, with the size the component will
// expect, its output read back chunk by chunk: what it cannot decode (its
// memory included, in this 32-bit process) no machine can install.

#include <cstdint>
#include <string>
#include <vector>

#include "release/problem.h"

namespace release {

// How large a piece of a file is read, compressed or compared at a time.
constexpr std::size_t kStreamChunk = 1 << 20;

struct PackedFile {
  std::uint64_t size = 0;      // of the file
  std::string crc;             // the file's CRC-32, 8 lower-case hexadecimal digits
  std::uint64_t packSize = 0;  // of the pack written
  std::vector<std::uint8_t> sha256;  // of the file, when asked for
};

// Writes the pack of the file at source to packPath. The decompressor must be
// bound (its library gives the compressor too). With withSha256, the file's
// SHA-256 is taken from the same reads as the pack, so that it pins the
// bytes the pack holds.
bool PackFile(const std::wstring& source, const std::wstring& packPath, PackedFile* packed, Problem* problem,
              bool withSha256 = false);

// Decodes packPath with the component's decoder into checkPath, as a run
// does (expectedSize: the manifest's filesize; 0 for a manifest pack, whose
// size no one names), compares the result's size and CRC-32 with the file's
// and removes checkPath.
bool CheckPack(const std::wstring& packPath, const std::wstring& checkPath, std::uint64_t expectedSize,
               const PackedFile& file, Problem* problem);

// Size and CRC-32 of a file, read chunk by chunk; false when it cannot be read.
bool StreamSizeAndCrc(const std::wstring& path, std::uint64_t* size, std::string* crc);

}  // namespace release
