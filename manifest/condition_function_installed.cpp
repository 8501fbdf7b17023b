/*
 * Finds a library file's version by trying sources in a fixed order: the header inside the file,
 * then the registry string stored under its file name, and last a logged 0. The readers return
 * success apart from the version, so a failure moves on to the next source while a 0 that was
 * really read is kept.
 */
#include "manifest/condition_function_installed.h"

#include <windows.h>

#include "foundation/base/handles.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "manifest/library_header.h"
#include "manifest/version_value.h"
#include "product/registry_key_path.h"

namespace {

constexpr DWORD kVersionTextChars = 31;

bool ReadWhole(HANDLE file, unsigned char* bytes, DWORD count) {
  DWORD total = 0;
  while (total < count) {
    DWORD read = 0;
    // ReadFile may deliver fewer bytes than asked, so each pass continues at bytes + total. A
    // successful read of 0 bytes means end of file; treating it as failure also keeps the loop
    // from spinning.
    if (!::ReadFile(file, bytes + total, count - total, &read, nullptr) || read == 0) return false;
    total += read;
  }
  return true;
}

}  // namespace

bool ReadLibraryHeaderVersion(const std::wstring& path, std::uint64_t* version) {
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < static_cast<LONGLONG>(kLibraryHeaderBytes)) {
    return false;
  }
  unsigned char header[kLibraryHeaderBytes] = {};
  if (!ReadWhole(file.get(), header, static_cast<DWORD>(sizeof(header)))) return false;
  return ParseLibraryHeader(header, sizeof(header), static_cast<std::uint64_t>(size.QuadPart), version);
}

bool ReadRegistryVersion(const std::wstring& fileName, std::uint64_t* version) {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(kInstalledVersionsKey).c_str(), 0, KEY_READ,
                      key.put()) != ERROR_SUCCESS) {
    return false;
  }
  // One character more than a version may have, for the terminating zero;
  // a longer value does not fit and is refused.
  wchar_t buffer[kVersionTextChars + 1] = {};
  DWORD type = 0;
  // Capacity on the way in, size of the stored data on the way out.
  DWORD bytes = sizeof(buffer);
  if (::RegQueryValueExW(key.get(), fileName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  const DWORD chars = bytes / sizeof(wchar_t);
  // The registry does not guarantee that a stored string ends in a zero, so the last character
  // received is tested: 31 characters and their zero fill 64 bytes, chars is 32, and buffer[31]
  // must be zero.
  if (chars == 0 || buffer[chars - 1] != L'\0') return false;
  *version = ParseVersion(std::wstring(buffer));
  return true;
}

std::uint64_t InstalledLibraryVersion(const std::wstring& path) {
  std::uint64_t version = 0;
  if (ReadLibraryHeaderVersion(path, &version)) return version;
  if (ReadRegistryVersion(path::FileNamePart(path), &version)) return version;
  return UnreadableLibraryVersion(path);
}

std::uint64_t UnreadableLibraryVersion(const std::wstring& path) {
  GetLog()->WriteLog(L"CheckLibFileVersion: \x83b7\x53d6 %s \x7248\x672c\x5931\x8d25", path.c_str());
  return 0;
}
