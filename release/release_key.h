#pragma once
// The release engineer's signing key: an ECDSA P-256 key pair in a small
// text file that orbil-release keygen writes and pack --sign reads. The
// private half never leaves that file: it is not part of the repository, the
// build or the component, which holds only the public key (the CMake setting
// ORBIL_RELEASE_PUBLIC_KEY, 128 hexadecimal digits).
//
//   ; orbil release signing key (ECDSA P-256) ...
//   public=<128 hexadecimal digits, X then Y>
//   private=<64 hexadecimal digits>

#include <string>

#include "foundation/digests/release_signing.h"
#include "release/problem.h"

namespace release {

bool ReadKeyFile(const std::wstring& path, release_signature::KeyPair* key, Problem* problem);

// Writes a new file (an existing one is never overwritten).
bool WriteKeyFile(const std::wstring& path, const release_signature::KeyPair& key, Problem* problem);

// The key's short name for people: the first 16 hexadecimal digits of the
// public key.
std::wstring KeyFingerprint(const std::vector<std::uint8_t>& publicPoint);

// Signs the pack at packPath for the URL it is served under, and writes the
// 64-byte signature to signaturePath.
bool SignPack(const release_signature::KeyPair& key, const std::wstring& url, const std::wstring& packPath,
              const std::wstring& signaturePath, Problem* problem);

}  // namespace release
