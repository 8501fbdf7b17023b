/*
 * Downloads one URL to a file through the component's transfer code and words its failures, with
 * ScratchFolder giving callers a place for such files. A caller checks Path() before using Next(),
 * then hands the name to FetchFile; the folder lives as long as the object.
 */
#include "release/release_fetch.h"

#include <cstdio>
#include <cwchar>

#include "foundation/base/ascii.h"
#include "foundation/base/result.h"
#include "foundation/files/path_string.h"
#include "release/file_io.h"
#include "release/release_checks.h"
#include "transfer/download_operations.h"
#include "transfer/web_file.h"

namespace release {

bool IsUrl(const std::wstring& text) {
  const std::wstring lower = ascii::ToLower(text);
  return lower.compare(0, 7, L"http://") == 0 || lower.compare(0, 8, L"https://") == 0;
}

std::wstring DownloadProblem(HRESULT code) {
  const DWORD value = static_cast<DWORD>(code);
  // The upper 16 bits tell the kind of failure and the lower 16 carry its number: a lower half of
  // 0x0194 is reported as 404.
  if ((value & 0xFFFF0000u) == result::kHttpStatusFailure) return L"the server answered HTTP status " + std::to_wstring(value & 0xFFFF);
  if ((value & 0xFFFF0000u) == result::kHttpConnectionStage) {
    const DWORD error = value & 0xFFFF;
    if (error == 12005) return L"the URL is refused: its host is not one of the update service's domains";
    return L"the connection failed (system error " + std::to_wstring(error) + L")";
  }
  wchar_t hex[16] = {};
  std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(value));
  return std::wstring(L"the download failed with ") + hex;
}

ScratchFolder::ScratchFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  if (::GetTempPathW(MAX_PATH, temp) == 0) return;
  const std::wstring path = path::Join(temp, L"orbil-release-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                                 std::to_wstring(::GetTickCount()));
  // Creation fails on a folder that already exists, so path_ is set only for one made here, and
  // the destructor removes nothing else.
  if (::CreateDirectoryW(path.c_str(), nullptr)) path_ = path;
}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) RemoveFolderTree(path_);
}

std::wstring ScratchFolder::Next(const wchar_t* suffix) {
  // The counter keeps names apart: 1.pack, then 2.ini.
  return path::Join(path_, std::to_wstring(++count_) + suffix);
}

bool FetchFile(const std::wstring& url, const std::wstring& path, std::wstring* problem) {
  const std::wstring trouble = UrlProblem(url);
  if (!trouble.empty()) {
    *problem = trouble;
    return false;
  }
  CZrUpdWebFile file(path);
  const HRESULT hr = transfer::DownloadToFile(nullptr, url.c_str(), &file);
  // Closed before the failure branch deletes it, as Windows can refuse to delete an open file.
  file.Close();
  if (FAILED(hr)) {
    ::DeleteFileW(path.c_str());
    *problem = DownloadProblem(hr);
    return false;
  }
  return true;
}

}  // namespace release
