#include "release/explain_signature.h"

#include <windows.h>

#include <cstdint>

#include "foundation/base/settings.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/path_string.h"
#include "release/file_io.h"
#include "release/release_key.h"

namespace release {
namespace {

// The pack the signature belongs to: the manifest itself, or the pack of the
// same name beside an .ini (as orbil-release pack writes them).
std::wstring PackOf(const std::wstring& manifestPath, bool isPack) {
  if (isPack) return manifestPath;
  std::wstring pack = manifestPath;
  const std::size_t dot = pack.find_last_of(L".\\/");
  if (dot != std::wstring::npos && pack[dot] == L'.') pack.erase(dot);
  return pack + L".pack";
}

}  // namespace

std::vector<std::wstring> SignatureLines(const std::wstring& manifestPath, bool isPack, manifest::Manifest& loaded,
                                         const ReleaseArguments& arguments) {
  std::vector<std::wstring> lines;
  const std::wstring serial = loaded.HasValue(L"main", L"serial")
                                  ? L"release serial " + std::to_wstring(loaded.ReadUInt(L"main", L"serial"))
                                  : L"no release serial";
  const std::wstring pack = PackOf(manifestPath, isPack);
  const std::wstring signature = pack + L".sig";
  if (!Exists(signature)) {
    lines.push_back(L"signature: none beside " + pack + L" (" + serial +
                    L"); a component built for signed releases refuses this manifest");
    return lines;
  }

  std::wstring keyText = arguments.publicKey;
  std::wstring keySource = L"the key given";
  if (keyText.empty()) {
    keyText = settings::ReleasePublicKey();
    keySource = L"this build's release key";
  }
  std::vector<std::uint8_t> key;
  if (keyText.empty()) {
    lines.push_back(L"signature: " + signature + L" (" + serial +
                    L"); this orbil-release has no release key: give --key to check it");
    return lines;
  }
  if (!release_signature::FromHex(keyText, &key) || key.size() != release_signature::kPointBytes) {
    lines.push_back(L"signature: " + signature + L"; the key is not 128 hexadecimal digits");
    return lines;
  }

  std::wstring fileName = pack;
  const std::size_t slash = fileName.find_last_of(L"\\/");
  if (slash != std::wstring::npos) fileName.erase(0, slash + 1);
  const std::string signedPath = !arguments.manifestUrl.empty()
                                     ? release_signature::SignedPathOf(arguments.manifestUrl)
                                     : release_signature::SignedPathOf(L"/orbil/" + fileName);
  std::string bytes;
  DWORD error = 0;
  std::vector<std::uint8_t> digest;
  const bool read = ReadWholeFile(signature, &bytes, &error);
  const bool verifies =
      read && SUCCEEDED(release_signature::DigestOf(signedPath, pack, &digest)) &&
      SUCCEEDED(release_signature::Verify(key, digest, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  const std::wstring path(signedPath.begin(), signedPath.end());
  lines.push_back(L"signature: " + signature + L" (" + serial + L") " +
                  (verifies ? L"verifies with " : L"does NOT verify with ") + keySource + L" " +
                  KeyFingerprint(key) + L"... for " + path);
  return lines;
}

}  // namespace release
