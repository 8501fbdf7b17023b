/*
 * Builds a release in a temporary folder and puts it in place with one rename. Create must succeed
 * before MakeFolder and Publish, since both work on the path it sets. The destructor removes the
 * temporary folder unless Publish has succeeded, so an early return needs no cleanup of its own.
 */
#include "release/staging_folder.h"

#include <windows.h>

#include <vector>

#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "release/file_io.h"

namespace release {

std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    // On success the length leaves out the closing null and is below the buffer size; otherwise it
    // is the size needed, and the loop tries again.
    if (length < buffer.size()) {
      std::wstring full(buffer.data(), length);
      path::RemoveTrailingSeparator(full);
      return full;
    }
    buffer.resize(length + 1);
  }
}

StagingFolder::~StagingFolder() {
  if (!path_.empty() && !published_) RemoveFolderTree(path_);
}

bool StagingFolder::Create(const std::wstring& out, Problem* problem) {
  out_ = FullPath(out);
  if (Exists(out_)) {
    *problem = Problem{out_, L"already exists: orbil-release writes a new folder and never over an old one"};
    return false;
  }
  std::wstring parent = out_;
  path::RemoveLastElement(parent);
  if (parent.empty() || !IsFolder(parent)) {
    *problem = Problem{out_, L"its parent folder does not exist"};
    return false;
  }
  const std::wstring name = path::FileNamePart(out_);
  // Beside OUT, so that the rename stays on one volume: OUT "C:\rel\42" in process 1234 gives
  // "C:\rel\.42.partial-1234".
  const std::wstring candidate = path::Join(parent, L"." + name + L".partial-" + std::to_wstring(::GetCurrentProcessId()));
  // Process ids are used again, so an earlier run that was cut off may have left this name.
  if (Exists(candidate)) RemoveFolderTree(candidate);
  if (!::CreateDirectoryW(candidate.c_str(), nullptr)) {
    *problem = Problem{candidate, L"cannot create the temporary folder: " + SystemErrorText(::GetLastError())};
    return false;
  }
  // Set only now, so the destructor does not touch a folder that Create failed to make.
  path_ = candidate;
  return true;
}

bool StagingFolder::MakeFolder(const std::wstring& relative, Problem* problem) {
  const std::wstring folder = path::Join(path_, relative);
  folders::CreateFolderTree(folder);
  if (!IsFolder(folder)) {
    *problem = Problem{folder, L"cannot create the folder"};
    return false;
  }
  return true;
}

bool StagingFolder::Publish(Problem* problem) {
  // Without flags the move neither replaces an OUT that has appeared since Create nor copies to
  // another volume; it fails instead.
  if (!::MoveFileExW(path_.c_str(), out_.c_str(), 0)) {
    *problem = Problem{out_, L"cannot rename the finished release into place: " + SystemErrorText(::GetLastError())};
    return false;
  }
  published_ = true;
  return true;
}

}  // namespace release
