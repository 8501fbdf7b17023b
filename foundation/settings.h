#pragma once
// The settings whose values come from the build: the update server's base
// URL, the four accepted host suffixes and the five trusted publishers.

#include <string>
#include <vector>

namespace settings {

const std::wstring& UpdateBaseUrl();
const std::vector<std::wstring>& AcceptedDomains();
const std::vector<std::wstring>& TrustedPublishers();

// Tests point the component at their own server and certificates through
// this seam; it is not exported from the DLL. Null restores the built-in
// values. Call it only while no download or verification is running.
struct Values {
  std::wstring updateBaseUrl;
  std::vector<std::wstring> acceptedDomains;
  std::vector<std::wstring> trustedPublishers;
};
void OverrideForTest(const Values* values);

}  // namespace settings
