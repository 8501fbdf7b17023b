/*
 * Compares a file's SHA-256, as hexadecimal text, with the one its manifest entry carries; in a
 * build without signed releases the file is not read at all.
 */
#include "engine/signed_content.h"

#include <cstdint>
#include <vector>

#include "foundation/base/result.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/log_file.h"
#include "transfer/signed_pack.h"

namespace engine {

HRESULT CheckSignedContent(const manifest::FileEntry& entry, const std::wstring& path) {
  if (!transfer::SignedReleases()) return S_OK;
  std::vector<std::uint8_t> digest;
  // An entry without a digest fails before the file is read, and a file that cannot be hashed
  // fails just like one that differs.
  if (!entry.sha256.empty() && SUCCEEDED(release_signature::FileSha256(path, &digest)) &&
      release_signature::ToHex(digest) == entry.sha256) {
    return S_OK;
  }
  GetLog()->WriteLog(entry.sha256.empty() ? L"CheckSignedContent: %s has no sha256 in the signed manifest"
                                          : L"CheckSignedContent: %s is not the file the signed manifest names",
                     entry.fileName.c_str());
  return result::kFileNotAsSigned;
}

}  // namespace engine
