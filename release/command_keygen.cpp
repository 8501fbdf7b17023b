// orbil-release keygen KEYFILE: a new signing key for signed releases.

#include "foundation/digests/release_signature.h"
#include "foundation/digests/release_signing.h"
#include "release/commands.h"
#include "release/file_io.h"
#include "release/release_key.h"
#include "release/staging_folder.h"

namespace release {

// Makes a new key pair, saves it at the path given as keyFile and prints the public half twice, as
// a short fingerprint and as the full hexadecimal value of a -D option for the component's build.
// The success lines come only after WriteKeyFile has succeeded, so a printed public key has a
// saved pair behind it. A failure at either step returns kExitRefused.
int RunKeygenCommand(const ReleaseArguments& arguments, Console& console) {
  release_signature::KeyPair key;
  const HRESULT hr = release_signature::GenerateKeyPair(&key);
  if (FAILED(hr)) {
    console.Error(L"orbil-release: no key could be made: " + SystemErrorText(static_cast<DWORD>(hr)));
    return kExitRefused;
  }
  Problem problem;
  if (!WriteKeyFile(FullPath(arguments.keyFile), key, &problem)) {
    console.Error(L"orbil-release: " + problem.Line());
    return kExitRefused;
  }
  const std::wstring publicKey = release_signature::ToHex(key.publicPoint);
  console.Line(L"signing key written to " + FullPath(arguments.keyFile) + L" (keep it secret; it is never needed "
               L"by the build)");
  console.Line(L"public key " + KeyFingerprint(key.publicPoint) + L"...: configure the component with");
  console.Line(L"  -DORBIL_RELEASE_PUBLIC_KEY=" + publicKey);
  return kExitDone;
}

}  // namespace release
