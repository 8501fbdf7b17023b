#pragma once
// A downloaded file at the moment it is used: about to be moved into its
// installed place, or scheduled to replace the installed file at the next
// restart. It is checked again there against what the manifest says of it
// (its size, its CRC-32 when the manifest gives one, in a build for signed
// releases its SHA-256, and its publisher where the build requires a
// trusted one), on a handle that lets others read the file but neither
// write, rename nor delete it until the holder lets go; and it is moved
// into place through that very handle. What is installed is then the file
// that was checked, whoever else could write where it waited.

#include <windows.h>

#include <string>

#include "foundation/base/handles.h"
#include "manifest/file_entry.h"

namespace engine {

class FileForUse {
 public:
  FileForUse() = default;
  FileForUse(FileForUse&&) = default;
  FileForUse& operator=(FileForUse&&) = default;
  FileForUse(const FileForUse&) = delete;
  FileForUse& operator=(const FileForUse&) = delete;

  // Opens the file at path and checks it against entry. S_OK, holding it;
  // else, holding nothing and with a log line: kFileNotAsListed (size or
  // CRC-32), kFileNotAsSigned, kProgramNotTrusted
  // (foundation/base/result.h), or the system error of the open.
  HRESULT Check(const manifest::FileEntry& entry, const std::wstring& path);

  bool Held() const { return file_.valid(); }
  // Open for reading and deleting, shared with readers only: what the move
  // by handle needs (IFileOperations::MoveOpenFile).
  HANDLE Handle() const { return file_.get(); }
  // Lets go: after the move, or once the file is scheduled for the restart.
  void Release() { file_.reset(); }

 private:
  handles::UniqueFile file_;
};

}  // namespace engine
