#pragma once
// The CRC-32 check of a file already on disk, by which the download stage
// recognises a file that an earlier run brought down whole.

#include <windows.h>

#include <cstdint>
#include <string>

namespace engine {

// True when the CRC-32 of the first length bytes of the file at path,
// as 8 lower-case hexadecimal digits, equals expectedCrc. The file is read
// in chunks of 4096 bytes (a large one in up to four parts side by side,
// each on a thread and a handle of its own); a file that cannot be opened
// or read, or that ends before length bytes, does not match.
bool FileCrcMatches(const std::wstring& path, const std::wstring& expectedCrc, DWORD length);

// The CRC-32 of the first length bytes of the file at path, read as above:
// false when the file cannot be opened or read, or ends before length bytes.
bool FileCrc(const std::wstring& path, DWORD length, std::uint32_t& crc);

}  // namespace engine
