#pragma once
// A file a manifest names, about to be started or loaded: it passed the
// publisher check under its full path and is held open so that, until the
// holder lets go, nobody can write to it, rename it or delete it. What is
// started is then the very file that was checked.

#include <string>
#include <vector>

#include "foundation/base/handles.h"

class TrustedFile {
 public:
  TrustedFile() = default;
  TrustedFile(const TrustedFile&) = delete;
  TrustedFile& operator=(const TrustedFile&) = delete;

  // Resolves path to a full path, opens it for reading with only readers
  // allowed beside, and checks its signer against trustedNames
  // (VerifyPublisher). False, holding nothing, when the file does not exist,
  // cannot be held or is refused.
  bool Check(const std::wstring& path, const std::vector<std::wstring>& trustedNames);

  // The same against the build's trusted publishers.
  bool Check(const std::wstring& path);

  // The full path that was checked; empty before a successful Check.
  const std::wstring& FullPath() const { return fullPath_; }
  bool IsHeld() const { return hold_.valid(); }

 private:
  std::wstring fullPath_;
  handles::UniqueFile hold_;
};
