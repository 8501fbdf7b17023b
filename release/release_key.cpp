/*
 * Keeps an ECDSA key pair in a text file and signs packs with it. WriteKeyFile and ReadKeyFile are
 * the two ends of one format, so the names public and private and the hexadecimal form must change
 * in both together. SignPack takes such a pair, signs a digest made from the pack and its URL, and
 * writes the signature to a file of its own.
 */
#include "release/release_key.h"

#include <windows.h>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/digests/release_signature.h"
#include "release/file_io.h"

namespace release {
namespace {

const char kKeyFileHeader[] =
    "; orbil release signing key (ECDSA P-256), written by orbil-release keygen.\r\n"
    "; Keep it secret: never commit it, never build it into anything. The component\r\n"
    "; needs only the public line, as -DORBIL_RELEASE_PUBLIC_KEY=<public>.\r\n";

// Gives the value of the first line that starts with the name and "=". The match is exact: case
// counts, and a blank before the name or the "=" hides the line. Comment lines need no special
// case, since a line starting with ";" cannot match.
bool ValueOf(const std::string& text, const std::string& name, std::wstring* value) {
  const std::string prefix = name + "=";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its line end; it then runs to the end of the text, and the loop stops
    // after it.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) {
      *value = text::ToWide(line.substr(prefix.size()), text::kUtf8);
      return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

bool ReadKeyFile(const std::wstring& path, release_signature::KeyPair* key, Problem* problem) {
  std::string text;
  DWORD error = 0;
  if (!ReadWholeFile(path, &text, &error)) {
    *problem = Problem{path, L"cannot read the signing key: " + SystemErrorText(error)};
    return false;
  }
  std::wstring publicText, privateText;
  // Filled apart from *key, so the caller's pair stays as it was when a check below fails.
  release_signature::KeyPair read;
  if (!ValueOf(text, "public", &publicText) || !ValueOf(text, "private", &privateText) ||
      !release_signature::FromHex(publicText, &read.publicPoint) ||
      !release_signature::FromHex(privateText, &read.privateScalar) ||
      read.publicPoint.size() != release_signature::kPointBytes || read.privateScalar.size() != 32) {
    *problem = Problem{path, L"is not a signing key written by orbil-release keygen"};
    return false;
  }
  *key = std::move(read);
  return true;
}

bool WriteKeyFile(const std::wstring& path, const release_signature::KeyPair& key, Problem* problem) {
  const std::string text = std::string(kKeyFileHeader) + "public=" +
                           text::ToNarrow(release_signature::ToHex(key.publicPoint), text::kUtf8) + "\r\nprivate=" +
                           text::ToNarrow(release_signature::ToHex(key.privateScalar), text::kUtf8) + "\r\n";
  // CREATE_NEW makes the test for an existing file and the creation one step, so a file that
  // appears just before the call is kept too.
  handles::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    *problem = Problem{path, error == ERROR_FILE_EXISTS ? L"exists already; a key is never overwritten"
                                                        : L"cannot be created: " + SystemErrorText(error)};
    return false;
  }
  DWORD written = 0;
  if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size() || !::FlushFileBuffers(file.get())) {
    // Taken before the cleanup, whose calls may set another last error.
    const DWORD error = ::GetLastError();
    // The handle was opened without sharing, so it must be closed before the delete can succeed. A
    // half-written file left behind would also make the next CREATE_NEW fail.
    file.reset();
    ::DeleteFileW(path.c_str());
    *problem = Problem{path, L"cannot be written: " + SystemErrorText(error)};
    return false;
  }
  return true;
}

// Sixteen digits are the first 8 bytes of the public point: enough to tell keys apart by eye, not
// a replacement for the whole key.
std::wstring KeyFingerprint(const std::vector<std::uint8_t>& publicPoint) {
  return release_signature::ToHex(publicPoint).substr(0, 16);
}

bool SignPack(const release_signature::KeyPair& key, const std::wstring& url, const std::wstring& packPath,
              const std::wstring& signaturePath, Problem* problem) {
  std::vector<std::uint8_t> digest, signature;
  HRESULT hr = release_signature::DigestOf(release_signature::SignedPathOf(url), packPath, &digest);
  // Runs only when the digest was made, so hr keeps the first failure.
  if (SUCCEEDED(hr)) hr = release_signature::Sign(key, digest, &signature);
  if (FAILED(hr)) {
    *problem = Problem{packPath, L"cannot be signed: " + SystemErrorText(static_cast<DWORD>(hr))};
    return false;
  }
  DWORD error = 0;
  if (!WriteWholeFile(signaturePath, std::string(signature.begin(), signature.end()), &error)) {
    *problem = Problem{signaturePath, L"cannot be written: " + SystemErrorText(error)};
    return false;
  }
  return true;
}

}  // namespace release
