#include "foundation/trust/trusted_file.h"

#include <windows.h>

#include "foundation/base/settings.h"
#include "foundation/trust/publisher_verify.h"

namespace {

// GetFullPathNameW's answer, or empty when it has none.
std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0], nullptr);
    if (length == 0) return std::wstring();
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length, L'\0');  // length counts the terminating zero here
  }
}

}  // namespace

bool TrustedFile::Check(const std::wstring& path, const std::vector<std::wstring>& trustedNames) {
  hold_.reset();
  fullPath_.clear();
  std::wstring full = FullPathOf(path);
  if (full.empty()) return false;
  // Readers only beside us: the loader and the process creation read the
  // file, a writer or a rename between the check and the start cannot.
  handles::UniqueFile hold(::CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!hold) return false;
  if (VerifyPublisher(full.c_str(), trustedNames) != 0) return false;
  fullPath_ = std::move(full);
  hold_ = std::move(hold);
  return true;
}

bool TrustedFile::Check(const std::wstring& path) { return Check(path, settings::TrustedPublishers()); }
