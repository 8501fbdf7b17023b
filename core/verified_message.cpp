/*
 * Keeps one process-wide record, the path and digest of the last verified message, and compares it
 * with the file a run is about to use. The record is read and written under its mutex, while
 * hashing is done outside it.
 */
#include "core/verified_message.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/base/ascii.h"
#include "foundation/base/result.h"
#include "foundation/digests/release_signature.h"

namespace {

struct Record {
  std::mutex mutex;
  std::wstring path;  // full path as the check wrote it; empty when none
  std::vector<std::uint8_t> digest;
};

Record& Verified() {
  static Record record;
  return record;
}

bool Digest(const std::string& bytes, std::vector<std::uint8_t>* digest) {
  return SUCCEEDED(release_signature::Sha256Of(bytes, digest));
}

}  // namespace

void RememberVerifiedMessage(const std::wstring& path, const std::string& bytes) {
  std::vector<std::uint8_t> digest;
  const bool known = Digest(bytes, &digest);
  Record& record = Verified();
  std::lock_guard<std::mutex> guard(record.mutex);
  // Without a digest the path is emptied too, so a failed hash drops the earlier record and later
  // checks answer kSignatureMissing.
  record.path = known ? path : std::wstring();
  record.digest = std::move(digest);
}

void ForgetVerifiedMessage() {
  Record& record = Verified();
  std::lock_guard<std::mutex> guard(record.mutex);
  record.path.clear();
  record.digest.clear();
}

HRESULT CheckVerifiedMessage(const std::wstring& path, const std::string& bytes) {
  Record& record = Verified();
  std::wstring verifiedPath;
  std::vector<std::uint8_t> verifiedDigest;
  {
    std::lock_guard<std::mutex> guard(record.mutex);
    verifiedPath = record.path;
    verifiedDigest = record.digest;
  }
  // Paths are compared as text, ignoring case, so another spelling of the same file, such as a
  // relative path, does not match.
  if (verifiedPath.empty() || !ascii::EqualsNoCase(verifiedPath, path)) return result::kSignatureMissing;
  std::vector<std::uint8_t> digest;
  // Bytes that cannot be hashed count as changed.
  if (!Digest(bytes, &digest) || digest != verifiedDigest) return result::kSignatureInvalid;
  return S_OK;
}
