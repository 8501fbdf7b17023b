#pragma once
// What the tests of signed releases share: the test build's keys (made by
// make_test_keys.sh into <bin>/signing_keys), signatures made for a pack by
// the release tool's own code, and the accepted serials of the test's
// manifest names, removed before and after.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/path_string.h"
#include "product/registry_key_path.h"
#include "product/release_serials.h"
#include "release/release_key.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace signedtest {

inline std::wstring KeyFile(const wchar_t* name) {
  return path::Join(path::Join(testsupport::BinFolder(), L"signing_keys"), name);
}

// The signature the release tool writes for pack when it is served at
// signedFor; scratch is a folder for the files signing goes through.
inline std::string SignatureOf(const std::string& pack, const wchar_t* keyName, const std::string& signedFor,
                               const std::wstring& scratch) {
  release_signature::KeyPair key;
  release::Problem problem;
  EXPECT_TRUE(release::ReadKeyFile(KeyFile(keyName), &key, &problem)) << text::ToNarrow(problem.Line(), CP_UTF8);
  const std::wstring packFile = path::Join(scratch, L"signing.pack");
  testsupport::WriteFileBytes(packFile, pack);
  const std::wstring signatureFile = packFile + L".sig";
  EXPECT_TRUE(release::SignPack(key, L"http://update.orbil.com" + std::wstring(signedFor.begin(), signedFor.end()),
                                packFile, signatureFile, &problem))
      << text::ToNarrow(problem.Line(), CP_UTF8);
  return testsupport::ReadFileBytes(signatureFile);
}

// The SHA-256 a signed manifest pins bytes with, as text.
inline std::wstring Sha256Text(const std::string& bytes) {
  std::vector<std::uint8_t> digest;
  EXPECT_EQ(S_OK, release_signature::Sha256Of(bytes, &digest));
  return release_signature::ToHex(digest);
}

class AcceptedSerials {
 public:
  explicit AcceptedSerials(std::vector<std::wstring> names) : names_(std::move(names)) { Clear(); }
  ~AcceptedSerials() { Clear(); }
  AcceptedSerials(const AcceptedSerials&) = delete;
  AcceptedSerials& operator=(const AcceptedSerials&) = delete;

 private:
  void Clear() {
    handles::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keypath::RewriteKeyPath(release_serial::kSerialsKey).c_str(), 0,
                        KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) {
      return;
    }
    for (const std::wstring& name : names_) ::RegDeleteValueW(key.get(), name.c_str());
  }
  std::vector<std::wstring> names_;
};

}  // namespace signedtest
