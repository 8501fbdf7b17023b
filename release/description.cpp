/*
 * Reads the release description in a source folder into modules and files, stopping at the first
 * problem. ReadDescription indexes the written sections by name, ignoring case, then ReadHead
 * checks [release], ReadModules follows its module list and CheckEverySectionKnown refuses
 * sections nobody named. The FileIndex filled by ReadModules carries each file's role and module
 * to the later steps, so their order matters. Last, each file gets an entry, completed by
 * ReadFileSection if it has a section of its own.
 */
#include "release/description.h"

#include <map>
#include <set>

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "manifest/manifest.h"
#include "release/description_text.h"
#include "release/file_io.h"
#include "release/written_sections.h"

namespace release {
namespace {

constexpr wchar_t kReleaseSection[] = L"release";

using KeySet = std::set<std::wstring, ascii::LessNoCase>;
using SectionsByName = std::map<std::wstring, const WrittenSection*, ascii::LessNoCase>;

const KeySet& ProgramKeys() {
  static const KeySet keys = {L"path", L"check", L"action", L"hint", L"title", L"detail"};
  return keys;
}

const KeySet& LibraryKeys() {
  static const KeySet keys = {L"path", L"check", L"3rd", L"notify"};
  return keys;
}

std::wstring Lower(const std::wstring& text) { return ascii::ToLower(text); }

bool ParseUnsigned(const std::wstring& text, std::uint32_t* value) {
  // Nine digits at most keep the number at 999999999 or below, which fits 32 bits, so the loop
  // cannot overflow. Signs and blanks are refused, leading zeros are not, and *value is left
  // untouched on failure.
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  *value = number;
  return true;
}

// A list as the manifest format splits it, each name without the blanks
// around it: "a.exe, b.dll" names a.exe and b.dll. The manifest is written
// without them.
std::vector<std::wstring> SplitNames(const std::wstring& list) {
  std::vector<std::wstring> names;
  for (const std::wstring& item : manifest::SplitList(list)) {
    std::size_t begin = 0;
    std::size_t end = item.size();
    while (begin < end && (item[begin] == L' ' || item[begin] == L'\t')) ++begin;
    while (end > begin && (item[end - 1] == L' ' || item[end - 1] == L'\t')) --end;
    // An item of nothing but blanks is dropped, so "a.exe, ,b.dll" yields two names and a list of
    // blanks yields none.
    if (end > begin) names.push_back(item.substr(begin, end - begin));
  }
  return names;
}

// [release]: which check fetches the manifest, and the modules in order.
bool ReadHead(const std::wstring& path, const SectionsByName& byName, ReleaseDescription* description,
              const WrittenSection** head, Problem* problem) {
  const auto found = byName.find(kReleaseSection);
  if (found == byName.end()) {
    *problem = Problem{path, L"no [release] section"};
    return false;
  }
  *head = found->second;
  // Unknown keys are refused before the known ones are read, so a misspelt key is reported as such
  // and not as a missing modules list.
  for (const auto& key : (*head)->keys) {
    if (!ascii::EqualsNoCase(key.first, std::wstring(L"manifest")) &&
        !ascii::EqualsNoCase(key.first, std::wstring(L"modules"))) {
      *problem = At(path, key.second.line, L"[release] knows no key " + key.first + L" (manifest, modules)");
      return false;
    }
  }
  // Without the key, description->manifest keeps the value it came with. The kind is stored in
  // lower case, so "Quick" becomes "quick", while the message quotes the text as written.
  if ((*head)->keys.count(L"manifest") != 0) {
    const auto& manifestKey = (*head)->keys.at(L"manifest");
    description->manifest = Lower(manifestKey.text);
    if (!IsManifestKind(description->manifest)) {
      *problem = At(path, manifestKey.line, L"manifest=" + manifestKey.text + L": it is msg, quick or slow");
      return false;
    }
  }
  // A list holding only commas and blanks counts as no modules. ReadModules relies on this check
  // when it reads the key with at().
  if ((*head)->keys.count(L"modules") == 0 || SplitNames((*head)->keys.at(L"modules").text).empty()) {
    *problem = At(path, (*head)->line, L"[release] names no modules (modules=a,b)");
    return false;
  }
  return true;
}

// What the modules' sections say of each file: its module and role.
struct FileIndex {
  KeySet names;  // modules and files share the manifest's sections
  // Both maps hold files only; a module's name goes into names alone. CheckEverySectionKnown
  // therefore has to look for modules separately.
  std::map<std::wstring, FileRole, ascii::LessNoCase> roles;
  std::map<std::wstring, std::wstring, ascii::LessNoCase> moduleOf;
};

// The caller must have set module->name, which goes into the index and the messages. Files are
// appended in the order listed, to the list their key stands for.
bool ReadModule(const std::wstring& path, const WrittenSection& section, ReleaseModule* module, FileIndex* index,
                Problem* problem) {
  for (const auto& key : section.keys) {
    const bool libraries = ascii::EqualsNoCase(key.first, std::wstring(L"libraries"));
    const bool programs = ascii::EqualsNoCase(key.first, std::wstring(L"programs"));
    if (!libraries && !programs) {
      *problem = At(path, key.second.line,
                    L"module [" + module->name + L"] knows no key " + key.first + L" (libraries, programs)");
      return false;
    }
    for (const std::wstring& fileName : SplitNames(key.second.text)) {
      const std::wstring fileTrouble = NameProblem(fileName);
      if (!fileTrouble.empty()) {
        *problem = At(path, key.second.line, L"file \"" + fileName + L"\": " + fileTrouble);
        return false;
      }
      // The index is shared by all modules and ignores case, so A.dll in one module and a.dll in
      // another are refused, as is a file listed both as library and program. insert reports false
      // for a name already there.
      if (!index->names.insert(fileName).second) {
        *problem = At(path, key.second.line,
                      fileName + L" is named twice (every file and module is one section of the manifest)");
        return false;
      }
      index->roles[fileName] = libraries ? FileRole::kLibrary : FileRole::kProgram;
      index->moduleOf[fileName] = module->name;
      (libraries ? module->libraries : module->programs).push_back(fileName);
    }
  }
  // An empty libraries= or programs= is accepted as long as the other key names a file.
  if (module->libraries.empty() && module->programs.empty()) {
    *problem = At(path, section.line, L"module [" + module->name + L"] lists no files");
    return false;
  }
  return true;
}

bool ReadModules(const std::wstring& path, const WrittenSection& head, const SectionsByName& byName,
                 ReleaseDescription* description, FileIndex* index, Problem* problem) {
  // Problems with a module's name are reported at the line of the modules key, where the name was
  // written.
  const int line = head.keys.at(L"modules").line;
  for (const std::wstring& moduleName : SplitNames(head.keys.at(L"modules").text)) {
    const std::wstring trouble = NameProblem(moduleName);
    if (!trouble.empty()) {
      *problem = At(path, line, L"module \"" + moduleName + L"\": " + trouble);
      return false;
    }
    // The module's name is entered before its files are read, so a file with the name of its own
    // module or an earlier one is refused in ReadModule, and a module named like an earlier file
    // is refused here.
    if (!index->names.insert(moduleName).second) {
      *problem = At(path, line, L"module " + moduleName + L" is named twice");
      return false;
    }
    const auto section = byName.find(moduleName);
    if (section == byName.end()) {
      *problem = Problem{path, L"module " + moduleName + L" has no section [" + moduleName + L"]"};
      return false;
    }
    ReleaseModule module;
    module.name = moduleName;
    if (!ReadModule(path, *section->second, &module, index, problem)) return false;
    description->modules.push_back(module);
  }
  return true;
}

// Every section is [release], a module or a file of one.
bool CheckEverySectionKnown(const std::wstring& path, const std::vector<WrittenSection>& sections,
                            const ReleaseDescription& description, const FileIndex& index, Problem* problem) {
  // Needs the complete index and module list, so it runs after ReadModules. It catches a misspelt
  // section name, whose keys would otherwise be ignored without a word.
  for (const WrittenSection& section : sections) {
    if (ascii::EqualsNoCase(section.name, std::wstring(kReleaseSection)) || index.moduleOf.count(section.name) != 0) {
      continue;
    }
    bool isModule = false;
    for (const ReleaseModule& module : description.modules) isModule |= ascii::EqualsNoCase(module.name, section.name);
    if (!isModule) {
      *problem = At(path, section.line,
                    L"section [" + section.name + L"] names no module or file of [release] modules");
      return false;
    }
  }
  return true;
}

// A file's own section: the optional keys of its role.
bool ReadFileSection(const std::wstring& path, const WrittenSection& section, ReleaseFile* file, Problem* problem) {
  const std::wstring& fileName = file->name;
  const KeySet& allowed = file->role == FileRole::kProgram ? ProgramKeys() : LibraryKeys();
  for (const auto& key : section.keys) {
    const std::wstring name = Lower(key.first);
    const std::wstring& value = key.second.text;
    const int line = key.second.line;
    // Keeps the key as written, with its line, beside the parsed fields.
    file->written[key.first] = key.second;
    if (allowed.count(name) == 0) {
      // A key that belongs to the other role gets its own message: action in a library's section
      // is answered with "only a program takes this key", not with "no such key".
      const bool otherKind = (file->role == FileRole::kProgram ? LibraryKeys() : ProgramKeys()).count(name) != 0;
      *problem = At(path, line,
                    L"[" + fileName + L"] " + key.first +
                        (otherKind ? (file->role == FileRole::kProgram ? L": only a library takes this key"
                                                                       : L": only a program takes this key")
                                   : std::wstring(L": no such key")));
      return false;
    }
    if (name == L"path") file->path = value;
    if (name == L"check") file->check = value;
    if (name == L"action") file->action = value;
    if (name == L"notify") file->notify = value;
    if (name == L"hint") file->hint = value;
    if (name == L"title") file->title = value;
    if (name == L"detail") file->detail = value;
    if (name == L"3rd") {
      // ParseUnsigned runs first, so third is compared only once it holds the parsed number; 2 and
      // "yes" are both refused.
      if (!ParseUnsigned(value, &file->third) || file->third > 1) {
        *problem = At(path, line, L"[" + fileName + L"] 3rd=" + value + L": it is 0 or 1");
        return false;
      }
      // Tells a written 3rd=0 from a section without the key.
      file->hasThird = true;
    }
    // An empty 3rd never gets here, since ParseUnsigned has already refused it.
    if (value.empty() && name != L"3rd") {
      *problem = At(path, line, L"[" + fileName + L"] " + key.first + L" is empty: leave the key out instead");
      return false;
    }
  }
  // Checked after the loop, when all keys of the section have been read, so their order does not
  // matter.
  if ((!file->title.empty() || !file->detail.empty()) && file->hint.empty()) {
    *problem = Problem{path, L"[" + fileName + L"] has a title or detail without a hint: the component shows "
                                               L"a notification only with a hint"};
    return false;
  }
  return true;
}

}  // namespace

// Modules and files are appended, so the description should come in empty. On failure it may be
// partly filled and *problem says why; use it only after true.
bool ReadDescription(const std::wstring& sourceFolder, ReleaseDescription* description, Problem* problem) {
  const std::wstring path = path::Join(sourceFolder, kDescriptionName);
  std::wstring text;
  if (!ReadDescriptionText(path, &text, problem)) return false;

  std::vector<WrittenSection> sections;
  if (!ReadWrittenSections(path, text, &sections, problem)) return false;
  SectionsByName byName;
  // The map points into sections, which must not grow or move while byName is in use.
  for (const WrittenSection& section : sections) byName[section.name] = &section;

  const WrittenSection* head = nullptr;
  FileIndex index;
  // The order is needed: ReadHead sets head, which ReadModules dereferences, and the last check
  // uses what ReadModules collected. The first failure skips the rest.
  if (!ReadHead(path, byName, description, &head, problem) ||
      !ReadModules(path, *head, byName, description, &index, problem) ||
      !CheckEverySectionKnown(path, sections, *description, index, problem)) {
    return false;
  }

  for (const ReleaseModule& module : description->modules) {
    // Within a module the libraries come before the programs, whichever key was written first:
    // programs=a.exe followed by libraries=b.dll gives b.dll, then a.exe. Modules keep the order
    // of the modules key.
    std::vector<std::wstring> ordered = module.libraries;
    ordered.insert(ordered.end(), module.programs.begin(), module.programs.end());
    for (const std::wstring& fileName : ordered) {
      ReleaseFile file;
      file.name = fileName;
      file.module = module.name;
      file.role = index.roles.at(fileName);
      // A file's own section is optional; without one the entry has just its name, module and
      // role, and the other fields keep their defaults.
      const auto section = byName.find(fileName);
      if (section != byName.end() && !ReadFileSection(path, *section->second, &file, problem)) return false;
      description->files.push_back(file);
    }
  }
  return true;
}

}  // namespace release
