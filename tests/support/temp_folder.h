#pragma once
// A fresh folder under the system temporary path, removed with everything in
// it when the object goes away.

#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring Child(const std::wstring& name) const;

 private:
  std::wstring path_;
};

// The process's temporary folder (TMP and TEMP, which programs it starts
// inherit), pointed elsewhere while the object lives. The component keeps
// its downloads and backups there, so tests that run side by side must not
// share it.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::wstring& folder);
  ~ScopedTempFolder();
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

 private:
  std::vector<std::wstring> saved_;
};

// The component's work folder (product/work_folder.h) is folder, used as it
// is, while the object lives (then the one before is again): the downloads, backups, journal and lock of
// the runs in this process lie there. The folder of a test that holds the
// installation as well, since a recovery acts only on paths under the work
// folder and the product's folders.
class ScopedWorkFolder {
 public:
  explicit ScopedWorkFolder(const std::wstring& folder);
  ~ScopedWorkFolder();
  ScopedWorkFolder(const ScopedWorkFolder&) = delete;
  ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

 private:
  std::wstring previous_;
};

// Whole-file helpers for fixtures.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);
// The names in folder (files and folders), sorted; none when it is missing.
std::vector<std::wstring> NamesIn(const std::wstring& folder);

}  // namespace testsupport
