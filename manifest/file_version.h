#pragma once
// The version of a program file from its version resource.

#include <cstdint>
#include <string>

// The fixed file information's file version as a version value (the most
// significant 32 bits become the high half). 0.0.0.0 for a missing file or
// a file without a version resource.
std::uint64_t ReadFileVersion(const std::wstring& path);

// The "ProductVersion" string of the version resource's first translation;
// empty for a missing file, resource, translation or string.
std::wstring ReadProductVersionText(const std::wstring& path);
