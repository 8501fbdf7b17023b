#pragma once
// What the measurements of the benchmark share: the clock, the comparison of
// a component operation with its bare counterpart over several alternating
// runs, and generated contents.

#include <windows.h>
#include <winhttp.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/base/handles.h"

namespace bench {

// Seconds from a fixed point.
double Now();

// Best throughput in MB/s of each side.
struct Comparison {
  double component = 0;
  double bare = 0;
};

// Runs both sides rounds times, alternating, and keeps the best rate of
// each over bytes; run answers false on failure. prepare runs before each
// timed run, outside the time (it removes outputs, so that neither side
// pays for the file system freeing the previous run's blocks).
Comparison Compare(std::size_t bytes, int rounds, const std::function<void()>& prepare,
                   const std::function<bool()>& component, const std::function<bool()>& bare);

// Prints one line with both rates and their ratio; true when the ratio is
// at least needed.
bool Report(const char* component, const char* bare, const Comparison& c, double needed);

// Incompressible bytes.
std::string Filler(std::size_t size);
// Text-like content that packs to roughly a third.
std::string PackableContent(std::size_t size, std::uint32_t seed = 7);

// The bare sides' own WinHTTP handles, closed by the stack they came from.
inline handles::UniqueInternet WinHttpHandle(HINTERNET handle) {
  return handles::UniqueInternet(handle, &::WinHttpCloseHandle);
}

std::uint64_t FileSize(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

}  // namespace bench
