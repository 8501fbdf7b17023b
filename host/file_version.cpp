/*
 * Reads the fixed version block of a file's version resource and writes it as four dotted numbers,
 * or an empty string when any step fails.
 */
#include "host/file_version.h"

#include <windows.h>

#include <vector>

namespace host {

std::wstring InstalledVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::wstring();
  std::vector<unsigned char> data(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::wstring();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // info points into data rather than to a copy, so it is valid only while data lives.
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::wstring();
  }
  // Each DWORD packs two 16-bit parts, high word first: 0x00010002 in the upper one gives 1.2.
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

}  // namespace host
