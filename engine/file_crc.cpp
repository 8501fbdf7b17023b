#include "engine/file_crc.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/digests/crc32.h"

namespace engine {
namespace {

constexpr DWORD kChunkBytes = 4096;
// A large file is read in parts side by side, each through a handle of its
// own and in the same 4096-byte chunks, and the parts' CRCs are joined: the
// time of a check is then that of its largest part. Each part is worth a
// thread from this size on.
constexpr DWORD kPartMinimum = 8u * 1024 * 1024;
constexpr unsigned kMostParts = 4;

struct Part {
  std::uint64_t offset = 0;
  DWORD length = 0;
  std::uint32_t crc = 0;
  bool read = false;
};

// Others may read, write and delete the file meanwhile; the parts open it
// more than once.
handles::UniqueFile OpenForCheck(const std::wstring& path) {
  return handles::UniqueFile(::CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// The CRC of the part's bytes, read chunk by chunk; false when a read fails
// or ends short.
bool ReadPart(HANDLE file, Part& part) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(part.offset);
  if (part.offset != 0 && !::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
  unsigned char chunk[kChunkBytes];
  std::uint32_t crc = 0;
  for (DWORD left = part.length; left > 0;) {
    const DWORD asked = left < kChunkBytes ? left : kChunkBytes;
    DWORD read = 0;
    if (!::ReadFile(file, chunk, asked, &read, nullptr) || read != asked) return false;
    crc = checksum::Crc32(crc, chunk, read);
    left -= read;
  }
  part.crc = crc;
  return true;
}

bool ReadPartWithOwnHandle(const std::wstring& path, Part& part) {
  const handles::UniqueFile file = OpenForCheck(path);
  return file && ReadPart(file.get(), part);
}

// Parts of whole chunks, the last one taking the rest.
std::vector<Part> SplitIntoParts(DWORD length) {
  unsigned count = std::min<unsigned>(kMostParts, std::max(1u, std::thread::hardware_concurrency()));
  count = std::max(1u, std::min<unsigned>(count, length / kPartMinimum));
  const DWORD each = length / count / kChunkBytes * kChunkBytes;
  std::vector<Part> parts(count);
  for (unsigned i = 0; i < count; ++i) {
    parts[i].offset = static_cast<std::uint64_t>(each) * i;
    parts[i].length = i + 1 < count ? each : length - each * i;
  }
  return parts;
}

bool TextEquals(const std::wstring& expected, const std::string& actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (expected[i] != static_cast<wchar_t>(actual[i])) return false;
  }
  return true;
}

}  // namespace

bool FileCrcMatches(const std::wstring& path, const std::wstring& expectedCrc, DWORD length) {
  std::uint32_t crc = 0;
  return FileCrc(path, length, crc) && TextEquals(expectedCrc, checksum::Crc32Hex(crc));
}

bool FileCrc(const std::wstring& path, DWORD length, std::uint32_t& result) {
  const handles::UniqueFile file = OpenForCheck(path);
  if (!file) return false;
  std::vector<Part> parts = SplitIntoParts(length);

  // The later parts on threads of their own, the first on this one. Nothing
  // a part does can throw; a thread that cannot be had leaves its part to
  // this thread.
  std::vector<std::thread> workers;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    try {
      workers.emplace_back([&path, &part = parts[i]] { part.read = ReadPartWithOwnHandle(path, part); });
    } catch (...) {
      break;
    }
  }
  parts[0].read = ReadPart(file.get(), parts[0]);
  for (std::thread& worker : workers) worker.join();
  for (std::size_t i = workers.size() + 1; i < parts.size(); ++i) {
    parts[i].read = ReadPartWithOwnHandle(path, parts[i]);
  }

  std::uint32_t crc = 0;
  for (const Part& part : parts) {
    if (!part.read) return false;
    crc = part.offset == 0 ? part.crc : checksum::Crc32Combine(crc, part.crc, part.length);
  }
  result = crc;
  return true;
}

}  // namespace engine
