#pragma once
// The release a new one replaces (pack --previous): its manifest, from the
// folder pack wrote for it or from the URL it is served under, and what the
// new release changes of it. Versions that go back and serials that do not
// grow are what machines that took the previous release never accept.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/base/ascii.h"
#include "release/problem.h"

namespace release {

struct PreviousFile {
  std::wstring version;  // as written
  std::uint64_t packed = 0;
  std::wstring crc;
};

struct PreviousRelease {
  std::wstring from;  // the manifest pack read
  bool hasSerial = false;
  std::uint32_t serial = 0;
  std::map<std::wstring, PreviousFile, ascii::LessNoCase> files;  // by file name (its manifest section)
  std::vector<std::wstring> checks;  // the check of every file it names, in manifest order; empty ones left out
};

// Reads the manifest named manifestKind ("quick") of the release at where:
// OUT\orbil\<kind>.pack, or the manifest pack at a URL.
bool ReadPreviousRelease(const std::wstring& where, const std::wstring& manifestKind, PreviousRelease* previous,
                         Problem* problem);

// What the new release does to one file of the previous one.
struct FileChange {
  enum Kind { kAdded, kChanged, kSame, kRemoved } kind = kSame;
  std::wstring name;
  std::wstring oldVersion;
  std::wstring newVersion;
  bool sameVersion = false;    // other bytes under the version the previous release gave
};

struct NewFile {
  std::wstring name;
  std::uint64_t version = 0;
  std::wstring crc;
};

std::vector<FileChange> CompareWithPrevious(const PreviousRelease& previous, const std::vector<NewFile>& files);

// "changed  orbil.exe 3.1.4.1 -> 3.2.0.0", ...
std::wstring ChangeLine(const FileChange& change);

}  // namespace release
