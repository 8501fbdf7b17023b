/*
 * Walks a manifest from the module list in [main] down to each library and program section, then
 * through the hotfixes, and collects one NamedFile per download it finds. Read turns a group of
 * keys into a NamedFile, ReadVariants repeats that for numbered keys, and AddIfGiven drops entries
 * without a URL. The listing keeps the manifest's order and removes no duplicates: a library named
 * by two modules appears once under each.
 */
#include "release/manifest_files.h"

namespace release {
namespace {

using manifest::NumberedKey;

// A file of a section's keys, named by stem and index (or none).
NamedFile Read(manifest::Manifest& m, NamedKind kind, const std::wstring& module, const std::wstring& section,
               const std::wstring& name, const wchar_t* index) {
  // A null index reads the plain keys, such as "url"; index "2" reads the numbered ones, "url2",
  // "crc2" and so on, from the same section.
  const auto key = [&](const wchar_t* stem) { return index == nullptr ? std::wstring(stem) : stem + std::wstring(index); };
  NamedFile file;
  file.kind = kind;
  file.module = module;
  file.name = name;
  file.url = m.ReadText(section, key(L"url"));
  file.crc = m.ReadCrc(section, key(L"crc"));
  // Presence is kept apart from the number, so that a filesize of 0 can be told from one that is
  // not given.
  file.hasSize = m.HasValue(section, key(L"filesize"));
  file.size = m.ReadUInt(section, key(L"filesize"));
  file.version = m.ReadText(section, key(L"ver"));
  file.sha256 = m.ReadCrc(section, key(L"sha256"));
  return file;
}

// The URL decides whether an entry exists. A gap in the numbering or a section with only numbered
// keys therefore adds no blank file.
void AddIfGiven(std::vector<NamedFile>* files, NamedFile file) {
  if (!file.url.empty()) files->push_back(std::move(file));
}

void ReadVariants(manifest::Manifest& m, NamedKind kind, const std::wstring& module, const std::wstring& section,
                  std::vector<NamedFile>* files) {
  // "branch" is a count, not the highest index: branch=2 reads url0 and url1.
  const std::uint32_t branch = m.ReadUInt(section, L"branch");
  for (std::uint32_t i = 0; i < branch; ++i) {
    const std::wstring index = std::to_wstring(i);
    // The name has to tell variants of one section apart. Section "core", index 1 and
    // filename1=a.dll give "core variant 1 (a.dll)"; without a filename the bracket is left out.
    std::wstring name = section + L" variant " + index;
    const std::wstring fileName = m.ReadText(section, NumberedKey(L"filename", i));
    if (!fileName.empty()) name += L" (" + fileName + L")";
    AddIfGiven(files, Read(m, kind, module, section, name, index.c_str()));
  }
}

}  // namespace

std::wstring NamedKindName(NamedKind kind) {
  switch (kind) {
    case NamedKind::kLibrary: return L"library";
    case NamedKind::kDifference: return L"library difference";
    case NamedKind::kProgram: return L"program";
    case NamedKind::kHotfix: break;
  }
  return L"hotfix";
}

ManifestListing ListManifestFiles(manifest::Manifest& m) {
  ManifestListing listing;
  for (const std::wstring& module : m.ReadList(L"main", L"module")) {
    // Without its section a module has no libfile or binfile list to follow, so only its name is
    // recorded and the walk goes on with the next module.
    if (!m.HasSection(module)) {
      listing.missingSections.push_back(module);
      continue;
    }
    // A module's own section can hold numbered files too. There the section is the module itself,
    // and they are listed as programs.
    ReadVariants(m, NamedKind::kProgram, module, module, &listing.files);
    for (const std::wstring& library : m.ReadList(module, L"libfile")) {
      if (!m.HasSection(library)) {
        listing.missingSections.push_back(library);
        continue;
      }
      AddIfGiven(&listing.files, Read(m, NamedKind::kLibrary, module, library, library, nullptr));
      // The plain keys of a library section are the full file and its numbered keys the
      // differences, so one section can give entries of two kinds. A program's variants below stay
      // kProgram.
      ReadVariants(m, NamedKind::kDifference, module, library, &listing.files);
    }
    for (const std::wstring& program : m.ReadList(module, L"binfile")) {
      if (!m.HasSection(program)) {
        listing.missingSections.push_back(program);
        continue;
      }
      AddIfGiven(&listing.files, Read(m, NamedKind::kProgram, module, program, program, nullptr));
      ReadVariants(m, NamedKind::kProgram, module, program, &listing.files);
    }
  }
  const std::uint32_t patches = m.ReadUInt(L"hotfix", L"patch");
  for (std::uint32_t i = 0; i < patches; ++i) {
    const std::wstring index = std::to_wstring(i);
    const std::wstring name = m.ReadText(L"hotfix", NumberedKey(L"filename", i));
    // Hotfixes share one section and differ only by index, so one without a filename is listed as,
    // say, "hotfix 3".
    AddIfGiven(&listing.files,
               Read(m, NamedKind::kHotfix, L"hotfix", L"hotfix", name.empty() ? L"hotfix " + index : name, index.c_str()));
  }
  return listing;
}

}  // namespace release
