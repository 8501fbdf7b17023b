#pragma once
// Times in manifests: UTC in the ISO 8601 form "2025-06-01T12:00:00Z", to
// the second, and as the system counts them (FILETIME units: 100 ns since
// 1601-01-01 UTC). Pure arithmetic, no platform headers.

#include <cstdint>
#include <string>

namespace utc_time {

constexpr std::uint64_t kSecond = 10000000ull;
constexpr std::uint64_t kHour = 3600ull * kSecond;
constexpr std::uint64_t kDay = 24ull * kHour;

// Exactly "YYYY-MM-DDTHH:MM:SSZ" with a real date of the years 1601 to 9999
// and a time from 00:00:00 to 23:59:59; false for anything else (another
// offset, fractions of a second, blanks, a lower-case t or z).
bool Parse(const std::wstring& text, std::uint64_t* time);

// The same form, to the second (the fraction is dropped). Times past the
// end of 9999 are written as its last second.
std::wstring Format(std::uint64_t time);

}  // namespace utc_time
