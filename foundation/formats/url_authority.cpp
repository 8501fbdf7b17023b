/*
 * Takes the server part out of a URL by strict text rules and changes nothing on the way, so the
 * host comes out exactly as written. ReadWrittenServer runs the control-character scan, the scheme
 * check, the cut of the authority and the host and port checks in turn, and fills its output only
 * when all have passed. Matching the host against suffixes is a separate step that HostIsAccepted
 * joins to the name check.
 */
#include "foundation/formats/url_authority.h"

#include "foundation/base/ascii.h"

namespace url_authority {
namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
bool IsScheme(const std::wstring& text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return false;
  for (wchar_t c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.') return false;
  }
  return true;
}

}  // namespace

bool IsPlainDnsName(const std::wstring& host) {
  if (host.empty()) return false;
  size_t labelStart = 0;
  // Runs one step past the last character, so the end closes the final label as a dot does: "a.b"
  // closes labels at 1 and 3.
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == L'.') {
      if (i == labelStart) return false;  // empty label: leading, trailing or doubled dot
      // The label is not empty here, so i - 1 cannot wrap and still lies inside it.
      if (host[labelStart] == L'-' || host[i - 1] == L'-') return false;
      labelStart = i + 1;
      continue;
    }
    const wchar_t c = host[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != L'-') return false;
  }
  return true;
}

bool ParsePortText(const std::wstring& text, uint16_t* port) {
  // Five digits reach at most 99999, so value cannot overflow. Leading zeros count: "00080" gives
  // 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (wchar_t c : text) {
    if (!IsAsciiDigit(c)) return false;
    value = value * 10 + static_cast<uint32_t>(c - L'0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool HasControlCharacter(const std::wstring& text) {
  for (wchar_t c : text) {
    if (static_cast<uint32_t>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool ReadWrittenServer(const std::wstring& url, WrittenServer* server) {
  if (HasControlCharacter(url)) return false;
  const size_t schemeEnd = url.find(L"://");
  if (schemeEnd == std::wstring::npos || !IsScheme(url.substr(0, schemeEnd))) return false;
  const size_t start = schemeEnd + 3;
  const size_t end = url.find_first_of(L"/?#", start);
  const std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  // Credentials are never sent, and a name before "@" only misleads.
  if (authority.find(L'@') != std::wstring::npos) return false;

  WrittenServer written;
  // Without a colon, substr takes the whole authority and the port stays 0. In "a:1:80" the host
  // becomes "a:1", which the name check refuses.
  const size_t colon = authority.rfind(L':');
  written.host = authority.substr(0, colon);
  if (colon != std::wstring::npos && !ParsePortText(authority.substr(colon + 1), &written.port)) return false;
  if (!IsPlainDnsName(written.host)) return false;
  *server = written;
  return true;
}

bool HostHasAcceptedSuffix(const std::wstring& host, const std::vector<std::wstring>& suffixes) {
  for (const std::wstring& suffix : suffixes) {
    // An empty suffix would match every host. The length test also keeps the subtraction below
    // from wrapping.
    if (suffix.empty() || host.size() <= suffix.size()) continue;
    if (ascii::EqualsNoCase(host.substr(host.size() - suffix.size()), suffix)) return true;
  }
  return false;
}

bool HostIsAccepted(const std::wstring& host, const std::vector<std::wstring>& suffixes) {
  return IsPlainDnsName(host) && HostHasAcceptedSuffix(host, suffixes);
}

}  // namespace url_authority
