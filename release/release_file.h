#pragma once
// One file of a release as the manifest gives it: its size and version,
// read with the component's own readers (the version resource for a
// program, the library header for a data library). Its CRC-32 and pack come
// from release/pack_stream.h, which reads it once more, chunk by chunk.

#include <cstdint>
#include <string>

#include "release/description.h"
#include "release/problem.h"

namespace release {

struct FileFacts {
  std::uint64_t size = 0;
  std::uint64_t version = 0;  // packed a.b.c.d
};

// Reads the file's size and version. Refuses a file above the largest the
// component decodes in a 32-bit host (kLargestPackedFile), a program
// without a version resource, a library without a valid header, and a
// version that the component could never find newer than a missing file.
bool ReadFacts(const std::wstring& path, FileRole role, FileFacts* facts, Problem* problem);

// a.b.c.d
std::wstring FormatVersion(std::uint64_t version);

}  // namespace release
