#pragma once
// Splitting a download URL and checking that its host lies under one of the
// accepted domains of the update service.

#include <windows.h>

#include <string>
#include <vector>

namespace transfer {

struct UrlParts {
  bool valid = false;
  bool secure = false;  // https: TLS with the certificate checked
  std::wstring url;
  std::wstring host;  // at most 260 characters
  std::wstring path;  // at most 260 characters, query included
  WORD port = 0;
};

// Splits url with escape decoding. Fails (valid false, last error set) when
// the system cannot split it or the host or path exceeds 260 characters.
UrlParts SplitUrl(const wchar_t* url);

// The suffixes the machine's policy adds to the built-in accepted domains
// (product/machine_policies.h), for every request of the process from now
// on: the component puts them in force each time it reads the policies, as
// a check, a host-driven run or a utility download starts. They never
// replace the built-in ones; an empty list adds none.
void SetPolicyAcceptedDomains(const std::vector<std::wstring>& suffixes);

// The built-in accepted domains (the build's setting), then those the
// policy added.
std::vector<std::wstring> AcceptedDomainsInForce();

// SplitUrl, then the checks: the URL writes its server plainly (no
// credentials, no control characters, a port of digits only) and the split
// agrees with what is written; the host is accepted (url_authority's
// HostIsAccepted against AcceptedDomainsInForce). valid false, before any connection, when any of
// them fails.
UrlParts SplitAcceptedUrl(const wchar_t* url);

}  // namespace transfer
