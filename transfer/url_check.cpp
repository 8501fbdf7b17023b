#include "transfer/url_check.h"

#include <wininet.h>

#include "foundation/base/ascii.h"
#include "foundation/base/settings.h"
#include "transfer/url_authority.h"

namespace transfer {
namespace {

constexpr DWORD kPartCapacity = 261;  // 260 characters and the terminator

// The server that the split names is the one the URL writes, written
// plainly, and the path cannot end the request line early. The splitter
// alone would pass a host or port that the stacks then send as it is.
bool SplitAsWritten(const UrlParts& parts) {
  WrittenServer written;
  if (!ReadWrittenServer(parts.url, &written)) return false;
  if (!ascii::EqualsNoCase(written.host, parts.host)) return false;
  if (written.port != 0 && written.port != parts.port) return false;
  return !HasControlCharacter(parts.path);  // escapes are decoded by the split
}

}  // namespace

UrlParts SplitUrl(const wchar_t* url) {
  UrlParts parts;
  if (url == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return parts;
  }
  wchar_t host[kPartCapacity] = {};
  wchar_t path[kPartCapacity] = {};
  URL_COMPONENTSW components = {};
  components.dwStructSize = sizeof(components);
  components.lpszHostName = host;
  components.dwHostNameLength = kPartCapacity;
  components.lpszUrlPath = path;
  components.dwUrlPathLength = kPartCapacity;
  if (!::InternetCrackUrlW(url, 0, ICU_ESCAPE, &components)) return parts;
  // The reported lengths are what was split; the buffers may hold no
  // terminator when a part filled them.
  if (components.dwHostNameLength >= kPartCapacity || components.dwUrlPathLength >= kPartCapacity) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return parts;
  }
  parts.url = url;
  parts.host.assign(host, components.dwHostNameLength);
  parts.path.assign(path, components.dwUrlPathLength);
  parts.port = components.nPort;
  parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  parts.valid = true;
  return parts;
}

bool HostHasAcceptedSuffix(const std::wstring& host, const std::vector<std::wstring>& suffixes) {
  for (const std::wstring& suffix : suffixes) {
    if (suffix.empty() || host.size() <= suffix.size()) continue;
    if (ascii::EqualsNoCase(host.substr(host.size() - suffix.size()), suffix)) return true;
  }
  return false;
}

bool HostIsAccepted(const std::wstring& host, const std::vector<std::wstring>& suffixes) {
  return IsPlainDnsName(host) && HostHasAcceptedSuffix(host, suffixes);
}

UrlParts SplitAcceptedUrl(const wchar_t* url) {
  UrlParts parts = SplitUrl(url);
  if (parts.valid && (!SplitAsWritten(parts) || !HostIsAccepted(parts.host, settings::AcceptedDomains()))) {
    parts = UrlParts{};
    ::SetLastError(ERROR_INTERNET_INVALID_URL);
  }
  return parts;
}

}  // namespace transfer
