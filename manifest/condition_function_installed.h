#pragma once
// Installed versions of data library files: the version in a library file's
// own header, and the version recorded in the registry when a library file
// was installed (HKEY_LOCAL_MACHINE\SOFTWARE\Orbil\update, a string value
// named after the file name).

#include <cstdint>
#include <string>

constexpr wchar_t kInstalledVersionsKey[] = L"SOFTWARE\\Orbil\\update";

// The header version of a library file; false when the file cannot be read
// or its header is not valid.
bool ReadLibraryHeaderVersion(const std::wstring& path, std::uint64_t* version);

// The registry version recorded for fileName. False for a missing key or
// value, a value that is not a string, not terminated, or longer than 31
// characters.
bool ReadRegistryVersion(const std::wstring& fileName, std::uint64_t* version);

// A library file's installed version: its header version, else the registry
// version of its file name, else 0.0.0.0 with a log line. path is expanded.
std::uint64_t InstalledLibraryVersion(const std::wstring& path);

// The version of a library file that neither its header nor the registry
// tells: 0.0.0.0, with the log line that says so.
std::uint64_t UnreadableLibraryVersion(const std::wstring& path);
