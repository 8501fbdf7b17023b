#include "manifest/file_version.h"

#include <windows.h>

#include <new>
#include <vector>

std::uint64_t ReadFileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return 0;
  try {
    std::vector<BYTE> block(size, 0);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return 0;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return 0;
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return (static_cast<std::uint64_t>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
