#include "release/release_checks.h"

#include <windows.h>

#include "foundation/base/ascii.h"
#include "transfer/url_check.h"

namespace release {

std::wstring TargetPathProblem(const std::wstring& path) {
  if (path.size() >= 3 && path[0] == L'%') {
    const std::size_t close = path.find(L'%', 1);
    if (close != std::wstring::npos) {
      const std::wstring macro = ascii::ToLower(path.substr(1, close - 1));
      for (const wchar_t* known :
           {L"apppath", L"appdata", L"appconfig", L"appupdate", L"system32", L"program files"}) {
        if (macro == known) return std::wstring();
      }
      return L"%" + path.substr(1, close - 1) +
             L"% is no path macro (%apppath%, %appdata%, %appconfig%, %appupdate%, %system32%, %program files%)";
    }
  }
  const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && path[2] == L'\\';
  const bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
  if (drive || unc) return std::wstring();
  return L"neither a path macro such as %apppath% nor a full path: the component would take it relative to "
         L"whatever folder the host runs in";
}

std::wstring UrlProblem(const std::wstring& url) {
  const std::wstring lower = ascii::ToLower(url);
  if (lower.compare(0, 7, L"http://") != 0 && lower.compare(0, 8, L"https://") != 0) {
    return L"the URL is neither http:// nor https://";
  }
  const transfer::UrlParts split = transfer::SplitUrl(url.c_str());
  if (!split.valid) return L"the URL cannot be split, or its host or path is longer than 260 characters";
  const transfer::UrlParts accepted = transfer::SplitAcceptedUrl(url.c_str());
  if (!accepted.valid) {
    return L"the host " + split.host + L" lies outside the update service's accepted domains";
  }
  return std::wstring();
}

}  // namespace release
