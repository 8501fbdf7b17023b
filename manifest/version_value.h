#pragma once
// Version values: four unsigned 16-bit parts a.b.c.d packed into 64 bits,
// a in the top 16 bits, compared as signed 64-bit integers.

#include <cstdint>
#include <string>

// Reads up to four decimal parts separated by "." as "%u.%u.%u.%u" reads
// them: reading stops at the first part that is not there, and missing parts
// are 0 ("1.2" is 1.2.0.0). A part above 65535 (a negative one included, as
// it wraps around) makes the whole value 0.0.0.0.
std::uint64_t ParseVersion(const std::wstring& text);
