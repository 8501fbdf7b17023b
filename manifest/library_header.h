#pragma once
// The header of a data library file: its first 80 bytes, little-endian,
// starting with the magic "HLRZ" and carrying the library's version and the
// file's own size and body position, so a cut or padded file is recognised.

#include <cstddef>
#include <cstdint>

constexpr std::size_t kLibraryHeaderBytes = 80;

// True when bytes (count of them, read from the start of a file of fileSize
// bytes) hold a valid header: at least 80 bytes, the magic, a size field
// equal to fileSize, and a body that lies within the file. Sets *version
// only then.
bool ParseLibraryHeader(const unsigned char* bytes, std::size_t count, std::uint64_t fileSize,
                        std::uint64_t* version);
