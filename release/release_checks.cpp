/*
 * Puts target paths and URLs to the component's own checks and returns the reason for a refusal as
 * text, empty when accepted.
 */
#include "release/release_checks.h"

#include <windows.h>

#include "foundation/base/ascii.h"
#include "manifest/manifest_names.h"
#include "transfer/url_check.h"

namespace release {

std::wstring TargetPathProblem(const std::wstring& path) { return manifest::PathProblem(path); }

std::wstring UrlProblem(const std::wstring& url) {
  const std::wstring lower = ascii::ToLower(url);
  if (lower.compare(0, 7, L"http://") != 0 && lower.compare(0, 8, L"https://") != 0) {
    return L"the URL is neither http:// nor https://";
  }
  const transfer::UrlParts split = transfer::SplitUrl(url.c_str());
  if (!split.valid) return L"the URL cannot be split, or its host or path is longer than 260 characters";
  // Tried only after the plain split succeeded, so a failure here is put down to the host, and
  // split.host can be named.
  const transfer::UrlParts accepted = transfer::SplitAcceptedUrl(url.c_str());
  if (!accepted.valid) {
    return L"the host " + split.host + L" lies outside the update service's accepted domains";
  }
  return std::wstring();
}

}  // namespace release
