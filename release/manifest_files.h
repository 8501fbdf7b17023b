#pragma once
// Every file a manifest names, whatever any machine would take of it: the
// full libraries and their difference files, the program files and their
// variants, the module variants and the hotfixes, with what the manifest
// says each must be. Read with the component's own manifest reader.

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/manifest.h"

namespace release {

enum class NamedKind { kLibrary, kDifference, kProgram, kHotfix };

struct NamedFile {
  NamedKind kind = NamedKind::kProgram;
  std::wstring module;
  std::wstring name;  // its section (or, for a variant, the section and key index)
  std::wstring url;
  std::wstring crc;     // lower case; empty when not given
  bool hasSize = false;
  std::uint32_t size = 0;
  std::wstring version;  // as written; empty when not given
  std::wstring sha256;   // lower case; empty when not pinned
};

struct ManifestListing {
  std::vector<NamedFile> files;
  // Sections the manifest names but does not hold (a module or file), in order.
  std::vector<std::wstring> missingSections;
};

ManifestListing ListManifestFiles(manifest::Manifest& loaded);

// "library", "library difference", "program", "hotfix".
std::wstring NamedKindName(NamedKind kind);

}  // namespace release
