#pragma once
// The logged version comparison every version check goes through.

#include <cstdint>
#include <string>

// 1 when installed op given holds, else 0, with versions compared as signed
// 64-bit integers. An operator other than "<", "<=", ">", ">=", "=", "==",
// "!=" gives 0 at once; every comparison made writes its log line.
int CompareVersion(std::uint64_t installed, const std::wstring& op, std::uint64_t given);
