#pragma once
// Lets the tests' own server on 127.0.0.1 pass the host check: the update
// server is the loopback host and ".0.0.1" stands among the accepted
// suffixes, so "127.0.0.1" is a host under an accepted domain. The built-in
// values come back with RestoreBuiltInSettings.

#include <string>

#include "foundation/base/settings.h"

namespace testsupport {

// baseUrl: where the checks fetch their packs, the tests' server for a test
// that runs them (HttpTestServer::Url("")).
inline void AcceptLoopbackHost(const std::wstring& baseUrl = L"http://127.0.0.1") {
  settings::Values values;
  values.updateBaseUrl = baseUrl;
  values.acceptedDomains = {L".orbil.com", L".0.0.1", L".orbil.net", L".orbilcdn.com"};
  values.trustedPublishers = settings::TrustedPublishers();
  settings::OverrideForTest(&values);
}

inline void RestoreBuiltInSettings() { settings::OverrideForTest(nullptr); }

}  // namespace testsupport
