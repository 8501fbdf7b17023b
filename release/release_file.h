#pragma once
// One file of a release as the manifest gives it: its bytes, size, CRC-32 and
// version, read with the component's own readers (the version resource for a
// program, the library header for a data library), and its pack.

#include <cstdint>
#include <string>

#include "release/description.h"
#include "release/problem.h"

namespace release {

struct FileFacts {
  std::string bytes;
  std::uint64_t size = 0;
  std::string crc;            // 8 lower-case hexadecimal digits
  std::uint64_t version = 0;  // packed a.b.c.d
};

// Reads the file and its version. Refuses a file above the decoder's output
// limit, a program without a version resource, a library without a valid
// header, and a version that the component could never find newer than a
// missing file.
bool ReadFacts(const std::wstring& path, FileRole role, FileFacts* facts, Problem* problem);

// a.b.c.d
std::wstring FormatVersion(std::uint64_t version);

// Compresses bytes into one zlib stream with the bound compress2 (level 9)
// and writes it to packPath; then decodes it back with the component's own
// decoder (expected size given) into checkPath, compares size and CRC-32
// and removes checkPath. The decompressor must be bound.
bool WritePack(const std::string& bytes, const std::string& crc, const std::wstring& packPath,
               const std::wstring& checkPath, std::uint64_t* packSize, Problem* problem);

}  // namespace release
