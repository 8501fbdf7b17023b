#pragma once
// Argument texts of the condition functions. Pure text work.

#include <cstdint>
#include <string>
#include <vector>

// The fields of a "a:b:c" location: a run of ":" separates like one and
// empty fields are dropped, so "C:\a.ini:main:count" gives C, \a.ini, main
// and count.
std::vector<std::wstring> SplitLocation(const std::wstring& location);

// One unsigned decimal number as "%u" reads it: leading blanks, an optional
// sign, digits; a number that does not fit wraps around in 32 bits, a minus
// sign negates modulo 2^32. 0 when no digit follows.
std::uint32_t ScanUnsigned32(const std::wstring& text);
