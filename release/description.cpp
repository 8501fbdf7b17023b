#include "release/description.h"

#include <map>
#include <set>

#include "foundation/ascii.h"
#include "foundation/ini_document.h"
#include "foundation/ini_text_decode.h"
#include "foundation/path_string.h"
#include "foundation/text.h"
#include "manifest/manifest.h"
#include "release/file_io.h"

namespace release {
namespace {

constexpr wchar_t kReleaseSection[] = L"release";

const std::set<std::wstring, ascii::LessNoCase>& ProgramKeys() {
  static const std::set<std::wstring, ascii::LessNoCase> keys = {L"path", L"check", L"action",
                                                                 L"hint", L"title", L"detail"};
  return keys;
}

const std::set<std::wstring, ascii::LessNoCase>& LibraryKeys() {
  static const std::set<std::wstring, ascii::LessNoCase> keys = {L"path", L"check", L"3rd", L"notify"};
  return keys;
}

bool IsIniBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; }

std::wstring TrimBlanks(const std::wstring& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsIniBlank(text[begin])) ++begin;
  while (end > begin && IsIniBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::wstring Lower(const std::wstring& text) { return ascii::ToLower(text); }

// One section of the description as written: its keys with the line each
// came from.
struct WrittenSection {
  std::wstring name;
  int line = 0;
  std::map<std::wstring, std::pair<std::wstring, int>, ascii::LessNoCase> keys;
};

Problem At(const std::wstring& where, int line, const std::wstring& reason) {
  return Problem{where + L":" + std::to_wstring(line), reason};
}

// Every line is blank, a ";" comment, a "[section]" header or "key=value"
// inside a section; a section or a key written twice is refused, as the
// component would silently merge or drop them.
bool ReadLines(const std::wstring& where, const std::wstring& text, std::vector<WrittenSection>* sections,
               Problem* problem) {
  std::set<std::wstring, ascii::LessNoCase> seen;
  int number = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = TrimBlanks(text.substr(begin, end - begin));
    ++number;
    // "\r\n" is one line end.
    begin = end + ((end + 1 < text.size() && text[end] == L'\r' && text[end + 1] == L'\n') ? 2 : 1);
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[') {
      const std::size_t close = line.find(L']');
      if (close == std::wstring::npos) {
        *problem = At(where, number, L"a section header without \"]\": " + line);
        return false;
      }
      if (!TrimBlanks(line.substr(close + 1)).empty()) {
        *problem = At(where, number, L"text after the section header: " + line);
        return false;
      }
      const std::wstring name = TrimBlanks(line.substr(1, close - 1));
      if (name.empty()) {
        *problem = At(where, number, L"a section header without a name");
        return false;
      }
      if (!seen.insert(name).second) {
        *problem = At(where, number, L"section [" + name + L"] is written twice");
        return false;
      }
      WrittenSection section;
      section.name = name;
      section.line = number;
      sections->push_back(section);
      continue;
    }
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) {
      *problem = At(where, number, L"neither [section], key=value nor a ; comment: " + line);
      return false;
    }
    const std::wstring key = TrimBlanks(line.substr(0, equals));
    if (key.empty()) {
      *problem = At(where, number, L"a value without a key: " + line);
      return false;
    }
    if (sections->empty()) {
      *problem = At(where, number, L"key " + key + L" stands before the first section");
      return false;
    }
    WrittenSection& section = sections->back();
    if (section.keys.count(key) != 0) {
      *problem = At(where, number, L"key " + key + L" is written twice in [" + section.name + L"]");
      return false;
    }
    section.keys[key] = {TrimBlanks(line.substr(equals + 1)), number};
  }
  return true;
}

bool ParseUnsigned(const std::wstring& text, std::uint32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    number = number * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  *value = number;
  return true;
}

}  // namespace

bool IsManifestKind(const std::wstring& kind) { return kind == L"msg" || kind == L"quick" || kind == L"slow"; }

std::wstring NameProblem(const std::wstring& name) {
  if (name.empty()) return L"an empty name";
  if (name.find_first_of(L"\\/") != std::wstring::npos) return L"the name has a path separator";
  if (name == L"." || name == L"..") return L"the name is no file name";
  if (name.size() > 100) return L"the name is longer than 100 characters";
  for (wchar_t c : name) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                       c == L'.' || c == L'_' || c == L'-';
    if (!plain) {
      return std::wstring(L"the name has the character \"") + c +
             L"\": names may hold only letters A-Z, digits, \".\", \"_\" and \"-\", so that the download URL "
             L"carries them as written";
    }
  }
  const std::wstring lower = Lower(name);
  if (lower == L"main" || lower == L"hotfix" || lower == kReleaseSection) {
    return L"the name is taken by a section of the manifest format";
  }
  return std::wstring();
}

bool ReadDescription(const std::wstring& sourceFolder, ReleaseDescription* description, Problem* problem) {
  const std::wstring path = path::Join(sourceFolder, kDescriptionName);
  std::string bytes;
  DWORD error = 0;
  if (!ReadWholeFile(path, &bytes, &error)) {
    *problem = Problem{path, L"cannot read the release description: " + SystemErrorText(error)};
    return false;
  }
  std::wstring text;
  try {
    text = ZRIni::DecodeText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             [](unsigned codePage, const char* data, std::size_t count) {
                               return text::ToWide(data, count,
                                                   codePage == ZRIni::kCodePageThreadAnsi ? CP_THREAD_ACP : codePage);
                             });
  } catch (...) {
    *problem = Problem{path, L"the text cannot be decoded"};
    return false;
  }

  std::vector<WrittenSection> sections;
  if (!ReadLines(path, text, &sections, problem)) return false;
  std::map<std::wstring, const WrittenSection*, ascii::LessNoCase> byName;
  for (const WrittenSection& section : sections) byName[section.name] = &section;

  const auto found = byName.find(kReleaseSection);
  if (found == byName.end()) {
    *problem = Problem{path, L"no [release] section"};
    return false;
  }
  const WrittenSection& head = *found->second;
  for (const auto& key : head.keys) {
    if (!ascii::EqualsNoCase(key.first, std::wstring(L"manifest")) &&
        !ascii::EqualsNoCase(key.first, std::wstring(L"modules"))) {
      *problem = At(path, key.second.second, L"[release] knows no key " + key.first + L" (manifest, modules)");
      return false;
    }
  }
  if (head.keys.count(L"manifest") != 0) {
    description->manifest = Lower(head.keys.at(L"manifest").first);
    if (!IsManifestKind(description->manifest)) {
      *problem = At(path, head.keys.at(L"manifest").second,
                    L"manifest=" + head.keys.at(L"manifest").first + L": it is msg, quick or slow");
      return false;
    }
  }
  if (head.keys.count(L"modules") == 0 || manifest::SplitList(head.keys.at(L"modules").first).empty()) {
    *problem = At(path, head.line, L"[release] names no modules (modules=a,b)");
    return false;
  }

  std::set<std::wstring, ascii::LessNoCase> names;  // modules and files share the manifest's sections
  std::map<std::wstring, FileRole, ascii::LessNoCase> roles;
  std::map<std::wstring, std::wstring, ascii::LessNoCase> moduleOf;
  for (const std::wstring& moduleName : manifest::SplitList(head.keys.at(L"modules").first)) {
    const int line = head.keys.at(L"modules").second;
    const std::wstring trouble = NameProblem(moduleName);
    if (!trouble.empty()) {
      *problem = At(path, line, L"module \"" + moduleName + L"\": " + trouble);
      return false;
    }
    if (!names.insert(moduleName).second) {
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
    for (const auto& key : section->second->keys) {
      const bool libraries = ascii::EqualsNoCase(key.first, std::wstring(L"libraries"));
      const bool programs = ascii::EqualsNoCase(key.first, std::wstring(L"programs"));
      if (!libraries && !programs) {
        *problem = At(path, key.second.second,
                      L"module [" + moduleName + L"] knows no key " + key.first + L" (libraries, programs)");
        return false;
      }
      for (const std::wstring& fileName : manifest::SplitList(key.second.first)) {
        const std::wstring fileTrouble = NameProblem(fileName);
        if (!fileTrouble.empty()) {
          *problem = At(path, key.second.second, L"file \"" + fileName + L"\": " + fileTrouble);
          return false;
        }
        if (!names.insert(fileName).second) {
          *problem = At(path, key.second.second,
                        fileName + L" is named twice (every file and module is one section of the manifest)");
          return false;
        }
        roles[fileName] = libraries ? FileRole::kLibrary : FileRole::kProgram;
        moduleOf[fileName] = moduleName;
        (libraries ? module.libraries : module.programs).push_back(fileName);
      }
    }
    if (module.libraries.empty() && module.programs.empty()) {
      *problem = At(path, section->second->line, L"module [" + moduleName + L"] lists no files");
      return false;
    }
    description->modules.push_back(module);
  }

  for (const WrittenSection& section : sections) {
    if (ascii::EqualsNoCase(section.name, std::wstring(kReleaseSection)) || moduleOf.count(section.name) != 0) {
      continue;
    }
    bool isModule = false;
    for (const ReleaseModule& module : description->modules) isModule |= ascii::EqualsNoCase(module.name, section.name);
    if (!isModule) {
      *problem = At(path, section.line,
                    L"section [" + section.name + L"] names no module or file of [release] modules");
      return false;
    }
  }

  for (const ReleaseModule& module : description->modules) {
    std::vector<std::wstring> ordered = module.libraries;
    ordered.insert(ordered.end(), module.programs.begin(), module.programs.end());
    for (const std::wstring& fileName : ordered) {
      ReleaseFile file;
      file.name = fileName;
      file.module = module.name;
      file.role = roles.at(fileName);
      const auto section = byName.find(fileName);
      if (section != byName.end()) {
        const auto& allowed = file.role == FileRole::kProgram ? ProgramKeys() : LibraryKeys();
        for (const auto& key : section->second->keys) {
          const std::wstring name = Lower(key.first);
          const std::wstring& value = key.second.first;
          const int line = key.second.second;
          if (allowed.count(name) == 0) {
            const bool otherKind = (file.role == FileRole::kProgram ? LibraryKeys() : ProgramKeys()).count(name) != 0;
            *problem = At(path, line,
                          L"[" + fileName + L"] " + key.first +
                              (otherKind ? (file.role == FileRole::kProgram ? L": only a library takes this key"
                                                                            : L": only a program takes this key")
                                         : std::wstring(L": no such key")));
            return false;
          }
          if (name == L"path") file.path = value;
          if (name == L"check") file.check = value;
          if (name == L"action") file.action = value;
          if (name == L"notify") file.notify = value;
          if (name == L"hint") file.hint = value;
          if (name == L"title") file.title = value;
          if (name == L"detail") file.detail = value;
          if (name == L"3rd") {
            if (!ParseUnsigned(value, &file.third) || file.third > 1) {
              *problem = At(path, line, L"[" + fileName + L"] 3rd=" + value + L": it is 0 or 1");
              return false;
            }
            file.hasThird = true;
          }
          if (value.empty() && name != L"3rd") {
            *problem = At(path, line, L"[" + fileName + L"] " + key.first + L" is empty: leave the key out instead");
            return false;
          }
        }
        if ((!file.title.empty() || !file.detail.empty()) && file.hint.empty()) {
          *problem = Problem{path, L"[" + fileName + L"] has a title or detail without a hint: the component shows "
                                                     L"a notification only with a hint"};
          return false;
        }
      }
      description->files.push_back(file);
    }
  }
  return true;
}

}  // namespace release
