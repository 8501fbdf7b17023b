#pragma once
// A whole file read into memory in one go: the bytes a caller then checks
// and uses, so that what it checked is what it uses whatever happens to the
// file afterwards.

#include <windows.h>

#include <cstdint>
#include <string>

// S_OK with every byte of the file at path in *bytes; E_FAIL for a file
// larger than limit (nothing read), the system error when it cannot be
// opened or read, E_OUTOFMEMORY when its bytes do not fit in memory.
// Others may read or delete the file meanwhile, not write it.
HRESULT ReadWholeFile(const std::wstring& path, std::uint64_t limit, std::string* bytes);
