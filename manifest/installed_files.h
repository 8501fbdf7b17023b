#pragma once
// What one walk of a manifest learns about the installed product once and
// then asks again for each of its files: the names each target folder
// holds, and the library versions recorded in the registry. A file missing
// from its folder's listing is not opened at all, and the recorded versions
// are read in one pass over the key. The answers hold for that one walk;
// the next walk looks again.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace manifest {

class InstalledFiles {
 public:
  InstalledFiles();
  ~InstalledFiles();
  InstalledFiles(const InstalledFiles&) = delete;
  InstalledFiles& operator=(const InstalledFiles&) = delete;

  // As InstalledLibraryVersion: the header's version, else the recorded
  // version of the file name, else 0 with the log line.
  std::uint64_t LibraryVersion(const std::wstring& path);
  // As ReadFileVersion: the version resource, 0 without one.
  std::uint64_t ProgramVersion(const std::wstring& path);

 private:
  // False only when the listing of the path's folder lacks the name; true
  // also when the folder could not be listed.
  bool MayExist(const std::wstring& path);
  bool RecordedVersion(const std::wstring& fileName, std::uint64_t* version);

  struct Listing {
    bool known = false;           // the folder was listed (or found missing)
    std::set<std::wstring> names;  // in upper case, long and short names
  };
  std::map<std::wstring, Listing> folders_;  // by folder path in upper case
  std::unique_ptr<std::map<std::wstring, std::uint64_t>> recorded_;  // by value name in upper case
};

}  // namespace manifest
