/*
 * Reads a file's version resource into memory and extracts either the numeric file version or the
 * ProductVersion text. Both readers query pointers into the loaded block, so the block has to
 * outlive each use of them. Failures come back as 0 or an empty string.
 */
#include "manifest/file_version.h"

#include <windows.h>

#include <exception>
#include <new>
#include <vector>

#include "foundation/base/text.h"

namespace {

// The whole version resource of path; empty when there is none.
std::vector<BYTE> ReadVersionBlock(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size, 0);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  return block;
}

}  // namespace

std::uint64_t ReadFileVersion(const std::wstring& path) {
  try {
    std::vector<BYTE> block = ReadVersionBlock(path);
    if (block.empty()) return 0;
    void* value = nullptr;
    UINT length = 0;
    // The root query yields the fixed information. Its length is checked before the cast so that a
    // short block is not read past its end.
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

std::wstring ReadProductVersionText(const std::wstring& path) {
  // Mirrors one element of the resource's translation array, so the order and width of the two
  // members matter.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  try {
    std::vector<BYTE> block = ReadVersionBlock(path);
    if (block.empty()) return std::wstring();
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || value == nullptr ||
        length < sizeof(Translation)) {
      return std::wstring();
    }
    const auto* first = static_cast<const Translation*>(value);
    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\ProductVersion; both
    // numbers need their leading zeros.
    const std::wstring name = text::Format(L"\\StringFileInfo\\%04x%04x\\%s", first->language, first->codePage,
                                           L"ProductVersion");
    value = nullptr;
    length = 0;
    if (!::VerQueryValueW(block.data(), name.c_str(), &value, &length) || value == nullptr || length == 0) {
      return std::wstring();
    }
    // length counts characters, the terminating zero included when present.
    return text::FromBuffer(static_cast<const wchar_t*>(value), length);
  } catch (const std::exception&) {
    // No memory for the block or the query name: no version known.
    return std::wstring();
  }
}
