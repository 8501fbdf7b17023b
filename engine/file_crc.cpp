#include "engine/file_crc.h"

#include <cstdint>

#include "foundation/crc32.h"
#include "foundation/handles.h"

namespace engine {
namespace {

constexpr DWORD kChunkBytes = 4096;

}  // namespace

bool FileCrcMatches(const std::wstring& path, const std::wstring& expectedCrc, DWORD length) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  unsigned char chunk[kChunkBytes];
  std::uint32_t crc = 0;
  for (DWORD left = length; left > 0;) {
    const DWORD asked = left < kChunkBytes ? left : kChunkBytes;
    DWORD read = 0;
    if (!::ReadFile(file.get(), chunk, asked, &read, nullptr) || read != asked) return false;
    crc = checksum::Crc32(crc, chunk, read);
    left -= read;
  }
  const std::string actual = checksum::Crc32Hex(crc);
  if (expectedCrc.size() != actual.size()) return false;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (expectedCrc[i] != static_cast<wchar_t>(actual[i])) return false;
  }
  return true;
}

}  // namespace engine
