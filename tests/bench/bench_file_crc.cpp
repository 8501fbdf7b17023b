// FileCrcMatches over a 64 MB file (read in its 4,096-byte chunks) against
// zlib's own crc32 from zlib1.dll over the same bytes in memory.

#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/file_crc.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/bench/bench_cases.h"
#include "tests/bench/bench_support.h"

namespace bench {
namespace {

constexpr std::size_t kFileBytes = 64u * 1024 * 1024;
constexpr int kRounds = 9;

using Crc32Fn = unsigned long(__cdecl*)(unsigned long crc, const unsigned char* buffer, unsigned int length);

}  // namespace

bool BenchFileCrc(const std::wstring& folder) {
  WinMod::CWinModule zlib1;
  zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str());
  const auto crc32 = zlib1.ProcAs<Crc32Fn>("crc32");
  if (crc32 == nullptr) {
    std::printf("zlib1.dll has no crc32\n");
    return false;
  }
  // Both sides work on these same bytes: the component reads them back from crc.bin, zlib takes
  // them straight from memory.
  const std::string bytes = Filler(kFileBytes);
  const std::wstring file = path::Join(folder, L"crc.bin");
  if (!WriteWholeFile(file, bytes)) return false;
  // Worked out once, before anything is timed. Zero is the start value zlib's crc32 expects, and
  // the length, 67,108,864, fits the 32-bit unsigned int it takes.
  const unsigned long expected =
      crc32(0, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
  const std::string text = checksum::Crc32Hex(static_cast<std::uint32_t>(expected));
  // Hex digits are plain ASCII, so widening them char by char gives the right wide text.
  const std::wstring expectedText(text.begin(), text.end());

  unsigned long inMemory = 0;
  // The preparing step is empty because both sides only read: neither leaves an output to clear
  // away.
  const Comparison c = Compare(
      kFileBytes, kRounds, [] {},
      [&] { return engine::FileCrcMatches(file, expectedText, static_cast<DWORD>(kFileBytes)); },
      [&] {
        // Checked against the first result, so the bare side also answers whether its sum was
        // right.
        inMemory = crc32(0, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
        return inMemory == expected;
      });
  ::DeleteFileW(file.c_str());
  return Report("FileCrcMatches, 64 MB file", "zlib crc32 in memory", c, 0.8);
}

}  // namespace bench
