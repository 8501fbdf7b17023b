/*
 * Gathers what can be said about the signature of a manifest's pack and puts it into words.
 * ExplainSignature reads the serial, works out the pack's name and the URL path, and lets
 * CheckSignature fill in the rest of one SignatureFacts, which SignatureLines then reads.
 * Verification is tried only when a signature file and a valid key are both there.
 */
#include "release/explain_signature.h"

#include <windows.h>

#include "foundation/base/settings.h"
#include "foundation/digests/release_signature.h"
#include "release/file_io.h"
#include "release/release_key.h"

namespace release {
namespace {

// The pack the signature belongs to: the manifest itself, or the pack of the
// same name beside an .ini (as orbil-release pack writes them).
std::wstring PackOf(const std::wstring& manifestPath, bool isPack) {
  if (isPack) return manifestPath;
  std::wstring pack = manifestPath;
  // Separators are searched along with the dot, so a dot in a folder name is not taken for an
  // extension: main.ini becomes main.pack, while rel.1\main stops at the backslash and becomes
  // rel.1\main.pack.
  const std::size_t dot = pack.find_last_of(L".\\/");
  if (dot != std::wstring::npos && pack[dot] == L'.') pack.erase(dot);
  return pack + L".pack";
}

std::wstring SerialText(const SignatureFacts& facts) {
  return facts.hasSerial ? L"release serial " + std::to_wstring(facts.serial) : L"no release serial";
}

}  // namespace

void ReadSerial(manifest::Manifest& loaded, SignatureFacts* facts) {
  // Presence is kept apart from the number, so a serial of 0 is not confused with having none.
  facts->hasSerial = loaded.HasValue(L"main", L"serial");
  facts->serial = facts->hasSerial ? loaded.ReadUInt(L"main", L"serial") : 0;
}

void CheckSignature(const std::wstring& pack, const std::wstring& signature, const std::string& signedPath,
                    const std::wstring& publicKey, SignatureFacts* facts) {
  facts->pack = pack;
  facts->signature = signature;
  facts->signedPath.assign(signedPath.begin(), signedPath.end());
  facts->present = Exists(signature);
  std::wstring keyText = publicKey;
  facts->keySource = L"the key given";
  // A key that was passed in wins over the built-in one. If neither exists keySource ends up
  // empty, which SignatureLines takes as "no key at all".
  if (keyText.empty()) {
    keyText = settings::ReleasePublicKey();
    facts->keySource = keyText.empty() ? std::wstring() : L"this build's release key";
  }
  std::vector<std::uint8_t> key;
  // Hexadecimal text that decodes to the wrong length is as invalid as text that does not decode.
  facts->keyValid = release_signature::FromHex(keyText, &key) && key.size() == release_signature::kPointBytes;
  if (facts->keyValid) facts->fingerprint = KeyFingerprint(key);
  if (!facts->present || !facts->keyValid) return;
  std::string bytes;
  DWORD error = 0;
  std::vector<std::uint8_t> digest;
  // The chain stops at the first failure, so an unreadable signature, a failed digest and a
  // mismatch all leave verifies false.
  facts->verifies =
      ReadWholeFile(signature, &bytes, &error) &&
      SUCCEEDED(release_signature::DigestOf(signedPath, pack, &digest)) &&
      SUCCEEDED(release_signature::Verify(key, digest, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

SignatureFacts ExplainSignature(const std::wstring& manifestPath, bool isPack, manifest::Manifest& loaded,
                                const ReleaseArguments& arguments) {
  SignatureFacts facts;
  ReadSerial(loaded, &facts);
  const std::wstring pack = PackOf(manifestPath, isPack);
  std::wstring fileName = pack;
  const std::size_t slash = fileName.find_last_of(L"\\/");
  if (slash != std::wstring::npos) fileName.erase(0, slash + 1);
  // The digest is made from this path as well as the pack, so it must match the path used for
  // signing. Without a manifest URL, a pack named main.pack is checked for /orbil/main.pack.
  const std::string signedPath = !arguments.manifestUrl.empty()
                                     ? release_signature::SignedPathOf(arguments.manifestUrl)
                                     : release_signature::SignedPathOf(L"/orbil/" + fileName);
  CheckSignature(pack, pack + L".sig", signedPath, arguments.publicKey, &facts);
  return facts;
}

std::vector<std::wstring> SignatureLines(const SignatureFacts& facts) {
  if (!facts.present) {
    return {L"signature: none beside " + facts.pack + L" (" + SerialText(facts) +
            L"); a component built for signed releases refuses this manifest"};
  }
  // Has to come before the keyValid test: a missing key is invalid too, and would otherwise be
  // reported as a badly written one.
  if (facts.keySource.empty()) {
    return {L"signature: " + facts.signature + L" (" + SerialText(facts) +
            L"); this orbil-release has no release key: give --key to check it"};
  }
  if (!facts.keyValid) return {L"signature: " + facts.signature + L"; the key is not 128 hexadecimal digits"};
  return {L"signature: " + facts.signature + L" (" + SerialText(facts) + L") " +
          (facts.verifies ? L"verifies with " : L"does NOT verify with ") + facts.keySource + L" " +
          facts.fingerprint + L"... for " + facts.signedPath};
}

}  // namespace release
