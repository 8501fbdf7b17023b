#pragma once
// Staged rollouts, decided on the machine. Every installation holds a random
// 128-bit machine number (product/machine_number.h); a release names a salt,
// and the machine's bucket for that salt is a number from 0 to 9,999 that
// stays the same for as long as the salt does. rollout(PERCENT, "SALT") takes
// a machine whose bucket lies below PERCENT hundredths: widening a rollout
// with the same salt keeps every machine already in, and a new salt picks
// other machines first. Pure arithmetic, no platform headers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rollout {

constexpr std::uint32_t kBuckets = 10000;  // 0.01% steps
constexpr std::size_t kMachineNumberBytes = 16;
using MachineNumber = std::array<std::uint8_t, kMachineNumberBytes>;

// SHA-256 over the 16 bytes of the machine number followed directly by the
// salt's bytes (UTF-8, no terminator, no separator); the 32-byte digest read
// as one unsigned big-endian number, modulo 10,000.
std::uint32_t BucketOf(const MachineNumber& machine, const std::string& saltUtf8);

// PERCENT as rollout() takes it: decimal digits, then optionally "." and one
// or two more digits, at most 100; in hundredths of a percent, so that a
// bucket is inside exactly when it is below the value. False for anything
// else (a sign, an exponent, a third decimal, more than 100, an empty text).
bool ParsePercent(const std::wstring& text, std::uint32_t* hundredths);

// The shortest text that ParsePercent reads back as hundredths: 1000 gives
// "10", 50 gives "0.5", 1225 gives "12.25".
std::wstring FormatPercent(std::uint32_t hundredths);

// A bucket for people: "4,213".
std::wstring FormatBucket(std::uint32_t bucket);

inline bool Inside(std::uint32_t bucket, std::uint32_t hundredths) { return bucket < hundredths; }

}  // namespace rollout
