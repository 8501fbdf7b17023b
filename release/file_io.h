#pragma once
// Whole-file reading and writing and folder removal for the release tool.

#include <windows.h>

#include <cstdint>
#include <string>

namespace release {

// The largest file the component's pack decoder produces at all: what the
// tool reads whole (descriptions, manifests) stays far below it.
constexpr std::uint64_t kLargestFile = 1000000000;

// The largest file pack takes. The component's decoder holds a file's pack
// and the whole file in memory at once, and a 32-bit host has 2 GB of
// address space, in pieces: measured under Wine in a process that holds
// little else, it decodes files up to about 580,000,000 bytes when they
// compress well and 530,000,000 when they do not, and runs out of memory
// beyond. A real host holds more; this leaves it room. Every pack is still
// checked with the decoder itself (release/pack_stream.h).
constexpr std::uint64_t kLargestPackedFile = 400000000;

// The file's size; false with the system error when it cannot be opened.
bool FileSize(const std::wstring& path, std::uint64_t* size, DWORD* error);

// Reads the whole file (at most kLargestFile bytes). False with the system
// error, or ERROR_FILE_TOO_LARGE, or ERROR_NOT_ENOUGH_MEMORY.
bool ReadWholeFile(const std::wstring& path, std::string* bytes, DWORD* error);

// Creates (or truncates) the file and writes bytes. False with the system error.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, DWORD* error);

bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);

// Removes a folder and everything below it; best effort.
void RemoveFolderTree(const std::wstring& path);

// "The system cannot find the file specified" for an error, on one line.
std::wstring SystemErrorText(DWORD error);

}  // namespace release
