/*
 * Drives the walk: loads the manifest when given a path, runs the modules in order and then the
 * hotfix entries, and tells the observer how it ended. The helpers here serve the section parsers:
 * they read folders, handlers, notifications and actions, and sort out entries with a refused name
 * or path. During ParseAll, installed_ points to one InstalledFiles object, so modules and
 * hotfixes share its answers.
 */
#include "manifest/manifest_parse.h"

#include "foundation/base/ascii.h"
#include "manifest/installed_files.h"
#include "manifest/manifest_names.h"
#include "manifest/walk_observer.h"
#include "product/product_folders.h"

namespace manifest {

WalkEnd ParseManifest(const std::wstring& path, ParseResult& result) {
  Manifest manifest;
  if (manifest.Load(path.c_str()) < 0) {
    if (WalkObserver* observer = CurrentWalkObserver()) observer->OnWalkEnd(WalkEnd::kNotLoaded, std::wstring());
    return WalkEnd::kNotLoaded;
  }
  return ParseManifest(manifest, result);
}

WalkEnd ParseManifest(Manifest& manifest, ParseResult& result) { return ManifestWalk(manifest, result).ParseAll(); }

WalkEnd ManifestWalk::ParseAll() {
  WalkObserver* observer = CurrentWalkObserver();
  const std::vector<std::wstring> modules = manifest_.ReadList(L"main", L"module");
  if (modules.empty()) {
    if (observer) observer->OnWalkEnd(WalkEnd::kNoModules, std::wstring());
    return WalkEnd::kNoModules;
  }
  InstalledFiles installed;
  // Declared after installed and so destroyed before it: installed_ is null again before the
  // object goes, on the early return as well as at the end.
  struct Scope {
    InstalledFiles*& slot;
    ~Scope() { slot = nullptr; }
  } scope{installed_};
  installed_ = &installed;
  for (const std::wstring& module : modules) {
    if (FAILED(ParseModule(module))) {
      if (observer) observer->OnWalkEnd(WalkEnd::kStoppedAtModule, module);
      return WalkEnd::kStoppedAtModule;
    }
  }
  ParseHotfix();
  if (observer) observer->OnWalkEnd(WalkEnd::kComplete, std::wstring());
  return WalkEnd::kComplete;
}

std::wstring ManifestWalk::ReadProgramFolder(const std::wstring& section, const std::wstring& key,
                                             std::wstring* problem) {
  // The HostFolder branch below does not touch *problem, so an old reason has to go here.
  problem->clear();
  // Asked for only when needed: the folder lookups create what they name.
  return manifest_.HasValue(section, key) ? manifest_.ReadCheckedPath(section, key, problem) : folders::HostFolder();
}

std::wstring ManifestWalk::ReadHandler(const std::wstring& section, const std::wstring& key, std::wstring* problem) {
  const std::wstring text = manifest_.ReadText(section, key);
  if (ascii::EqualsNoCase(text, std::wstring(L"tray"))) return text;
  // ReadCheckedPath clears the string it is given, so it gets one of its own; passing problem
  // itself would lose the reason from an earlier handler.
  std::wstring own;
  const std::wstring handler = manifest_.ReadCheckedPath(section, key, &own);
  if (problem->empty()) *problem = own;
  return handler;
}

bool ManifestWalk::Refuse(FileEntry& entry, const std::wstring& pathProblem) {
  const auto named = [](const wchar_t* what, const std::wstring& name) {
    const std::wstring problem = NameProblem(name);
    return problem.empty() ? problem : std::wstring(what) + L" \"" + name + L"\": " + problem;
  };
  std::wstring refusal = named(L"module", entry.group);
  if (refusal.empty()) refusal = named(L"file", entry.fileName);
  // A target equal to the file name has already passed the same test.
  if (refusal.empty() && entry.targetName != entry.fileName) refusal = named(L"target", entry.targetName);
  if (refusal.empty()) refusal = pathProblem;
  if (refusal.empty()) return false;
  entry.refusal = refusal;
  if (WalkObserver* observer = CurrentWalkObserver()) observer->OnFileDecided(entry, FileDecision::kRefused);
  result_.refused.Append(entry);
  return true;
}

std::wstring ManifestWalk::ReadNotify(const std::wstring& section, const std::wstring& suffix) {
  const std::wstring hintKey = L"hint" + suffix;
  // The hint key alone decides: with suffix "3" and no "hint3", a "title3" is ignored, while a
  // title missing beside a hint reads as empty text.
  if (!manifest_.HasValue(section, hintKey)) return std::wstring();
  return MakeNotifyRecord(manifest_.ReadText(section, L"title" + suffix), manifest_.ReadText(section, hintKey),
                          manifest_.ReadText(section, L"detail" + suffix));
}

void ManifestWalk::AddAction(const std::wstring& section, const std::wstring& key, const std::wstring& fileName,
                             std::uint32_t repeat) {
  if (!manifest_.HasValue(section, key)) return;
  // The condition is stored as text and not evaluated here. A later action under the same name
  // replaces the earlier one.
  result_.actions[fileName] = ActionRecord{manifest_.ReadCondition(section, key), repeat};
}

}  // namespace manifest
