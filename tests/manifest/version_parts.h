#pragma once
// A version a.b.c.d as the component holds it: four 16-bit parts in one
// number, the first the highest.

#include <cstdint>

namespace manifesttest {

constexpr std::uint64_t Version(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  return (a << 48) | (b << 32) | (c << 16) | d;
}

}  // namespace manifesttest
