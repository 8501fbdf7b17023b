#pragma once
// What the tools say about a manifest's signature: whether a signature lies
// beside its pack, the release serial, and whether the signature verifies
// with a key (the one given, else the release key this tool was built with).

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "release/release_arguments.h"

namespace release {

struct SignatureFacts {
  bool hasSerial = false;
  std::uint32_t serial = 0;
  std::wstring pack;       // the pack the signature covers
  std::wstring signature;  // the .sig file beside it
  bool present = false;    // a signature file was there
  std::wstring keySource;  // "the key given", "this build's release key"; empty: no key at all
  bool keyValid = false;   // the key is 128 hexadecimal digits
  std::wstring fingerprint;
  std::wstring signedPath;  // the URL path the signature was checked for
  bool verifies = false;
};

// The release serial of a loaded manifest.
void ReadSerial(manifest::Manifest& loaded, SignatureFacts* facts);

// Checks signature (over pack, for signedPath) with publicKey, or, when it
// is empty, with this build's release key.
void CheckSignature(const std::wstring& pack, const std::wstring& signature, const std::string& signedPath,
                    const std::wstring& publicKey, SignatureFacts* facts);

// The facts of explain's manifest: the signature beside the pack (or beside
// an .ini, the pack of its name), checked for the URL path it is served under.
SignatureFacts ExplainSignature(const std::wstring& manifestPath, bool isPack, manifest::Manifest& loaded,
                                const ReleaseArguments& arguments);

// One line for people: "signature: ... verifies with ...".
std::vector<std::wstring> SignatureLines(const SignatureFacts& facts);

}  // namespace release
