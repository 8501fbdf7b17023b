#pragma once
// The manifest a release gives: its INI text, and the check that the
// component's own manifest reader reads back every value as written.

#include <string>
#include <vector>

#include "release/description.h"
#include "release/problem.h"

namespace release {

// A file of the release with the values the manifest gives it.
struct ManifestFile {
  const ReleaseFile* file = nullptr;
  std::wstring url;
  std::wstring crc;
  std::wstring size;
  std::wstring version;
  std::wstring sha256;  // a signed release pins each file's bytes; empty otherwise
};

// What a signed release says of itself in [main]; each written only when
// not empty.
struct ReleaseStamp {
  std::wstring serial;    // decimal
  std::wstring signedAt;  // "signed": UTC, 2025-06-01T12:00:00Z
  std::wstring expires;   // UTC
};

// UTF-8 text with a byte order mark and CRLF line ends: [main] (with the
// stamp of a signed release), one section per module (libfile, binfile) and
// one per file.
std::string ManifestText(const ReleaseDescription& description, const std::vector<ManifestFile>& files,
                         const ReleaseStamp& stamp);

// Loads the written manifest with the component's reader and compares each
// value with what was meant; false names the first that differs.
bool ReadsBack(const std::wstring& manifestPath, const ReleaseDescription& description,
               const std::vector<ManifestFile>& files, const ReleaseStamp& stamp, Problem* problem);

}  // namespace release
