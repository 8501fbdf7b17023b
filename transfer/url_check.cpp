#include "transfer/url_check.h"

#include <wininet.h>

#include <mutex>

#include "foundation/base/ascii.h"
#include "foundation/base/settings.h"
#include "foundation/formats/url_authority.h"

namespace transfer {
namespace {

constexpr DWORD kPartCapacity = 261;  // 260 characters and the terminator

// The server that the split names is the one the URL writes, written
// plainly, and the path cannot end the request line early. The splitter
// alone would pass a host or port that the stacks then send as it is.
bool SplitAsWritten(const UrlParts& parts) {
  url_authority::WrittenServer written;
  if (!url_authority::ReadWrittenServer(parts.url, &written)) return false;
  if (!ascii::EqualsNoCase(written.host, parts.host)) return false;
  if (written.port != 0 && written.port != parts.port) return false;
  return !url_authority::HasControlCharacter(parts.path);  // escapes are decoded by the split
}

struct PolicyDomains {
  std::mutex mutex;
  std::vector<std::wstring> suffixes;
};

// Written by whichever thread read the policies last (the worker thread, a
// host's thread), read by every request.
PolicyDomains& FromPolicy() {
  static PolicyDomains domains;
  return domains;
}

}  // namespace

void SetPolicyAcceptedDomains(const std::vector<std::wstring>& suffixes) {
  PolicyDomains& domains = FromPolicy();
  std::lock_guard<std::mutex> guard(domains.mutex);
  domains.suffixes = suffixes;
}

std::vector<std::wstring> AcceptedDomainsInForce() {
  std::vector<std::wstring> suffixes = settings::AcceptedDomains();
  PolicyDomains& domains = FromPolicy();
  std::lock_guard<std::mutex> guard(domains.mutex);
  suffixes.insert(suffixes.end(), domains.suffixes.begin(), domains.suffixes.end());
  return suffixes;
}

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

UrlParts SplitAcceptedUrl(const wchar_t* url) {
  UrlParts parts = SplitUrl(url);
  if (parts.valid && (!SplitAsWritten(parts) || !url_authority::HostIsAccepted(parts.host, AcceptedDomainsInForce()))) {
    parts = UrlParts{};
    ::SetLastError(ERROR_INTERNET_INVALID_URL);
  }
  return parts;
}

}  // namespace transfer
