#pragma once
// The settings whose values come from the build: the update server's base
// URL, the four accepted host suffixes and the five trusted publishers, the
// largest manifest accepted, the program set's wait, and the two switches
// of signed releases.

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

const std::wstring& UpdateBaseUrl();
const std::vector<std::wstring>& AcceptedDomains();
const std::vector<std::wstring>& TrustedPublishers();

// The most bytes a manifest pack may have, and its manifest decoded.
std::uint32_t ManifestPackMaxBytes();
std::uint32_t ManifestMaxBytes();

// How long a run waits for the program set while another replacement of it
// runs, in milliseconds.
std::uint32_t ProgramSetWaitMs();

// The ECDSA P-256 key manifest packs must be signed with, as 128
// hexadecimal digits (X then Y); empty when releases are not signed.
const std::wstring& ReleasePublicKey();
// Downloaded programs must be signed by a trusted publisher to be installed.
bool RequireSignedPrograms();
// The component's version, a.b.c.d: what its version resource says, for the
// tools that link the component rather than load it.
const std::wstring& ComponentVersion();

// Tests point the component at their own server and certificates through
// this seam; it is not exported from the DLL. Null restores the built-in
// values. Call it only while no download or verification is running. The
// signing switches are not part of it: a test of signed releases uses a
// build configured with them.
struct Values {
  std::wstring updateBaseUrl;
  std::vector<std::wstring> acceptedDomains;
  std::vector<std::wstring> trustedPublishers;
};
void OverrideForTest(const Values* values);
// The same seam for the program set's wait; 0 restores the built-in value.
void SetProgramSetWaitForTest(std::uint32_t milliseconds);

}  // namespace settings
