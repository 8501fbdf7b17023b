#pragma once
// Whole-file reading and writing and folder removal for the release tool.

#include <windows.h>

#include <cstdint>
#include <string>

namespace release {

// The largest file the component's pack decoder produces: a larger one can
// never be delivered.
constexpr std::uint64_t kLargestFile = 1000000000;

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
