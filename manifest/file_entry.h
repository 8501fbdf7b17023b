#pragma once
// One file of a manifest module to download and install, as the manifest
// walk builds it and the download and replacement stages consume it.

#include <cstdint>
#include <string>

#include "orbilupd.h"

namespace manifest {

enum FileKind : std::uint32_t {
  kFileUpdatePack = 0,   // a module variant: handed to the host, never installed here
  kFileFullLibrary = 1,
  kFileLibraryDiff = 2,  // merged into the library by its combine handler
  kFileProgram = 3,
  kFileHotfix = 4,
};

struct FileEntry {
  std::uint32_t kind = kFileUpdatePack;
  std::uint32_t size = 0;          // expected size in bytes; 0 for hotfix files
  std::uint32_t registryFlag = 0;  // record the installed version in the registry
  std::uint32_t forceFlag = 0;
  std::wstring url;
  std::wstring fileName;    // the section name, or the variant's or hotfix's file name
  std::wstring targetName;  // the installed file's name
  std::wstring path;        // target folder, macros expanded
  std::wstring crc;         // lower case
  std::wstring version;     // a.b.c.d text; empty for a library difference file
  std::wstring group;       // the module name, "hotfix" for hotfix files
  std::wstring notify;      // notification record (MakeNotifyRecord), empty when none
  // SHA-256 of the file, lower case, from "sha256" (or "sha256%d" beside
  // "crc%d"); a signed release pins every file's bytes with it. Not part of
  // the host's record.
  std::wstring sha256;
  // Why the component refuses the entry (a name or path the manifest may
  // not give, manifest/manifest_names.h); empty for an entry it takes. Not
  // part of the host's record.
  std::wstring refusal;
};

// The public record for the host's callbacks. It points into entry, so it is
// valid only while entry lives unchanged.
OrbilFileEntry ToOrbilFileEntry(const FileEntry& entry);

// The notification shown for an installed file, as JSON text with the string
// members "strTitle", "strHint" and "strDetailUrl". The members come in name
// order, as the JSON writer keeps them; readers look them up by name.
std::wstring MakeNotifyRecord(const std::wstring& title, const std::wstring& hint, const std::wstring& detailUrl);

}  // namespace manifest
