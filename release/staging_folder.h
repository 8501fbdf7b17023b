#pragma once
// OUT written completely or not at all: everything goes into a temporary
// folder beside OUT, which becomes OUT with one rename at the end, and which
// is removed on every other path.

#include <string>

#include "release/problem.h"

namespace release {

class StagingFolder {
 public:
  StagingFolder() = default;
  ~StagingFolder();  // removes the folder unless it was published
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Refuses an OUT that exists already or whose parent folder does not.
  bool Create(const std::wstring& out, Problem* problem);
  const std::wstring& Path() const { return path_; }
  // Creates a folder (and its parents) inside the staging folder.
  bool MakeFolder(const std::wstring& relative, Problem* problem);
  // Renames the staging folder to OUT.
  bool Publish(Problem* problem);

 private:
  std::wstring out_;
  std::wstring path_;
  bool published_ = false;
};

// The full path of a folder given on the command line.
std::wstring FullPath(const std::wstring& path);

}  // namespace release
