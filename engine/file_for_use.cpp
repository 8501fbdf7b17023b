#include "engine/file_for_use.h"

#include <cstdint>

#include "engine/file_crc.h"
#include "engine/program_trust.h"
#include "engine/signed_content.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace engine {
namespace {

constexpr std::size_t kCrcTextChars = 8;

// Size first (a manifest without one, a hotfix's, says 0), then the CRC-32
// of every byte when the manifest gives one.
bool IsAsListed(HANDLE file, const manifest::FileEntry& entry, const std::wstring& path) {
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart > MAXDWORD) return false;
  if (entry.size != 0 && static_cast<std::uint64_t>(size.QuadPart) != entry.size) return false;
  return entry.crc.size() != kCrcTextChars || FileCrcMatches(path, entry.crc, static_cast<DWORD>(size.QuadPart));
}

}  // namespace

HRESULT FileForUse::Check(const manifest::FileEntry& entry, const std::wstring& path) {
  file_.reset();
  // Readers beside this handle, nobody who writes, renames or deletes: the
  // checks below read the file by its path, and it stays the file they read
  // until it is moved through this handle or let go.
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const HRESULT hr = result::FailureFromLastError();
    GetLog()->WriteLog(L"CheckBeforeUse: %s cannot be held, hr = %x", path.c_str(), hr);
    return hr;
  }
  // A signed manifest's pin is what a signed build goes by: it speaks first.
  HRESULT hr = CheckSignedContent(entry, path);
  if (FAILED(hr)) return hr;
  if (!IsAsListed(file.get(), entry, path)) {
    GetLog()->WriteLog(L"CheckBeforeUse: %s is not the file the manifest names (size or CRC-32)", path.c_str());
    return result::kFileNotAsListed;
  }
  hr = CheckDownloadedProgram(entry, path);
  if (FAILED(hr)) return hr;
  file_ = std::move(file);
  return S_OK;
}

}  // namespace engine
