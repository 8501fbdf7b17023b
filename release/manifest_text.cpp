/*
 * Turns a release description into manifest text and later proves that the written file reads back
 * the same. MainKeys, ModuleKeys and FileKeys decide which keys a section has; ManifestText prints
 * their lists and ReadsBack asks the reader for the same lists. A key added to one of these
 * functions is therefore both written and checked. The text has to be saved at manifestPath before
 * ReadsBack is called, since it loads the file from disk.
 */
#include "release/manifest_text.h"

#include <utility>

#include "foundation/base/text.h"
#include "manifest/manifest.h"

namespace release {
namespace {

using KeyValues = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring Join(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& name : names) list += (list.empty() ? L"" : L",") + name;
  return list;
}

// The keys of a file's section, in the order they are written.
KeyValues FileKeys(const ManifestFile& entry) {
  const ReleaseFile& f = *entry.file;
  // These four are written even when their value is empty; the keys added below appear only when
  // they have something to say. entry.file must not be null.
  KeyValues keys = {{L"url", entry.url}, {L"crc", entry.crc}, {L"filesize", entry.size}, {L"ver", entry.version}};
  const auto optional = [&keys](const wchar_t* key, const std::wstring& value) {
    if (!value.empty()) keys.emplace_back(key, value);
  };
  optional(L"sha256", entry.sha256);
  optional(L"path", f.path);
  optional(L"check", f.check);
  if (f.role == FileRole::kLibrary) {
    // The flag decides, not the number, so that a value of 0 can still be written as "3rd=0".
    if (f.hasThird) keys.emplace_back(L"3rd", std::to_wstring(f.third));
    optional(L"notify", f.notify);
  } else {
    optional(L"hint", f.hint);
    optional(L"title", f.title);
    optional(L"detail", f.detail);
    optional(L"action", f.action);
  }
  return keys;
}

KeyValues ModuleKeys(const ReleaseModule& module) {
  KeyValues keys;
  // A module without libraries gets no "libfile" line at all, rather than an empty one. ReadsBack
  // then does not ask for it either.
  if (!module.libraries.empty()) keys.emplace_back(L"libfile", Join(module.libraries));
  if (!module.programs.empty()) keys.emplace_back(L"binfile", Join(module.programs));
  return keys;
}

std::vector<std::wstring> ModuleNames(const ReleaseDescription& description) {
  std::vector<std::wstring> names;
  for (const ReleaseModule& module : description.modules) names.push_back(module.name);
  return names;
}

void Section(std::wstring& text, const std::wstring& name, const KeyValues& keys) {
  // The leading line end puts a blank line before each section, and the first one separates [main]
  // from the comment on top.
  text += L"\r\n[" + name + L"]\r\n";
  for (const auto& key : keys) text += key.first + L"=" + key.second + L"\r\n";
}

KeyValues MainKeys(const ReleaseDescription& description, const ReleaseStamp& stamp) {
  KeyValues keys = {{L"module", Join(ModuleNames(description))}};
  if (!stamp.serial.empty()) keys.emplace_back(L"serial", stamp.serial);
  if (!stamp.signedAt.empty()) keys.emplace_back(L"signed", stamp.signedAt);
  if (!stamp.expires.empty()) keys.emplace_back(L"expires", stamp.expires);
  return keys;
}

}  // namespace

std::string ManifestText(const ReleaseDescription& description, const std::vector<ManifestFile>& files,
                         const ReleaseStamp& stamp) {
  std::wstring text = L"; written by orbil-release from release.ini\r\n";
  Section(text, L"main", MainKeys(description, stamp));
  for (const ReleaseModule& module : description.modules) {
    Section(text, module.name, ModuleKeys(module));
    for (const ManifestFile& entry : files) {
      // Files come out grouped by module, keeping their order in the list within each group. A
      // file whose module matches no name in the description gets no section.
      if (entry.file->module == module.name) Section(text, entry.file->name, FileKeys(entry));
    }
  }
  // The mark is added as raw bytes after the conversion, so it does not pass through ToNarrow.
  return "\xEF\xBB\xBF" + text::ToNarrow(text, text::kUtf8);
}

bool ReadsBack(const std::wstring& manifestPath, const ReleaseDescription& description,
               const std::vector<ManifestFile>& files, const ReleaseStamp& stamp, Problem* problem) {
  manifest::Manifest written;
  if (written.Load(manifestPath.c_str()) < 0) {
    *problem = Problem{manifestPath, L"the component's reader cannot load the written manifest"};
    return false;
  }
  // Returns true on a mismatch and has then already filled *problem, so callers only have to
  // return false.
  const auto differs = [&](const std::wstring& section, const std::wstring& key, const std::wstring& meant) {
    const std::wstring read = written.ReadText(section, key);
    if (read == meant) return false;
    *problem = Problem{manifestPath, L"[" + section + L"] " + key + L" reads back as \"" + read +
                                         L"\" instead of \"" + meant + L"\""};
    return true;
  };
  for (const auto& key : MainKeys(description, stamp)) {
    if (differs(L"main", key.first, key.second)) return false;
  }
  for (const ReleaseModule& module : description.modules) {
    for (const auto& key : ModuleKeys(module)) {
      if (differs(module.name, key.first, key.second)) return false;
    }
  }
  for (const ManifestFile& entry : files) {
    for (const auto& key : FileKeys(entry)) {
      if (differs(entry.file->name, key.first, key.second)) return false;
    }
    // The loop above compared these two as text; here they go through the typed reads as well. The
    // size must be plain decimal for this: "010" could never match, because to_wstring writes no
    // leading zeros.
    if (written.ReadCrc(entry.file->name, L"crc") != entry.crc ||
        std::to_wstring(written.ReadUInt(entry.file->name, L"filesize")) != entry.size) {
      *problem = Problem{manifestPath, L"[" + entry.file->name + L"] crc or filesize do not read back"};
      return false;
    }
  }
  return true;
}

}  // namespace release
