/*
 * Times two ways of doing the same work, judges their ratio, and supplies the contents and file
 * helpers the measurements need. Compare reads the clock around each side and hands its best rates
 * to Report, which decides pass or fail. The generated contents depend only on size and seed, so
 * runs can be repeated over equal bytes.
 */
#include "tests/bench/bench_support.h"

#include <cstdio>
#include <cstring>

#include "foundation/base/handles.h"

namespace bench {

double Now() {
  // Asked for once, as the counter's frequency stays fixed while the system runs.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Comparison Compare(size_t bytes, int rounds, const std::function<void()>& prepare,
                   const std::function<bool()>& component, const std::function<bool()>& bare) {
  Comparison best;
  for (int round = 0; round < rounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      prepare();
      const double start = Now();
      const bool ok = side == 0 ? component() : bare();
      const double seconds = Now() - start;
      if (!ok) {
        std::printf("  run failed (%s)\n", side == 0 ? "component" : "bare");
        // Drops the rates of earlier rounds too; with both at 0, Report computes a ratio of 0 and
        // fails for any positive need.
        return Comparison{};
      }
      const double rate = static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds;
      double& slot = side == 0 ? best.component : best.bare;
      if (rate > slot) slot = rate;
    }
  }
  return best;
}

bool Report(const char* component, const char* bare, const Comparison& c, double needed) {
  const double ratio = c.bare > 0 ? c.component / c.bare : 0;
  std::printf("%-28s %8.1f MB/s | %-34s %8.1f MB/s | ratio %.2fx (needs >= %.2fx) %s\n", component, c.component,
              bare, c.bare, ratio, needed, ratio >= needed ? "ok" : "TOO SLOW");
  return ratio >= needed;
}

// The state starts nonzero and xorshift never brings it to 0. Only whole groups of four bytes are
// filled: of 10 bytes, the last two stay zero.
std::string Filler(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 0x9E3779B9u;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::memcpy(&bytes[i], &x, 4);
  }
  return bytes;
}

std::string PackableContent(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"update ", "library ", "module ", "signature ", "pack ", "engine ",
                                       "version ", "file ",   "\r\n",     "1.2.3.4 ",   "crc ",  "size "};
  std::string bytes;
  bytes.reserve(size + 16);
  uint32_t x = seed;
  while (bytes.size() < size) {
    x = x * 1103515245u + 12345u;
    // Picks by the upper bits, since the low bits of such a generator repeat after few steps; 12
    // has to match the number of words.
    bytes += kWords[(x >> 16) % 12];
    // Three bits all zero, one step in eight, add a digit to break up the repetition.
    if ((x & 0x70) == 0) bytes += static_cast<char>('0' + (x >> 24) % 10);
  }
  // The last word may overshoot, by at most 10 bytes ("signature " and a digit begun one byte
  // short), which the reserve covers.
  bytes.resize(size);
  return bytes;
}

// A missing file and an empty one both give 0.
uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Replaces an existing file. Empty bytes skip the write, as creating the file already left it
// empty; a short write counts as failure.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  handles::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && (bytes.empty() || (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                nullptr) &&
                                    written == bytes.size()));
}

}  // namespace bench
