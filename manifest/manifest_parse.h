#pragma once
// The walk of a loaded manifest into the file lists and tables of an update
// run. Modules are taken in the order "main"/"module" names them; a missing
// module, library or program section fails its module and ends the walk,
// while a false condition, a missing full-library address or a file that is
// already current skips that one file. A file the walk would take whose
// names or paths a manifest may not give (manifest_names.h) goes to the
// refused list instead, before anything of it is looked at on disk.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "manifest/manifest.h"
#include "manifest/parse_result.h"
#include "manifest/walk_observer.h"


namespace manifest {

class InstalledFiles;

// Loads the INI file at path and walks it into result. Nothing is reported:
// a manifest that cannot be loaded, has no module list or fails a module
// leaves the result with what was walked until then. Answers how the walk
// ended, so that a caller can refuse what a manifest that stops short gave.
WalkEnd ParseManifest(const std::wstring& path, ParseResult& result);

// The same walk over a manifest already loaded.
WalkEnd ParseManifest(Manifest& manifest, ParseResult& result);

class ManifestWalk {
 public:
  ManifestWalk(Manifest& manifest, ParseResult& result) : manifest_(manifest), result_(result) {}

  // Every module of "main"/"module", then the hotfix section when every
  // module succeeded.
  WalkEnd ParseAll();

  // Each gives S_OK, also for a skipped file, and E_FAIL for a missing
  // section.
  HRESULT ParseModule(const std::wstring& module);
  HRESULT ParseLibFile(const std::wstring& module);
  HRESULT ParseLibFileSection(const std::wstring& section, const std::wstring& module);
  HRESULT ParseBinFileSection(const std::wstring& section, const std::wstring& module);
  HRESULT ParseHotfix();

  // The first variant below nBranch whose "check<index>" is true; variants
  // without that key are passed over. Nothing when none is true.
  std::optional<std::uint32_t> CheckLibFileDiff(const std::wstring& section, std::uint32_t nBranch);
  std::optional<std::uint32_t> CheckBinFileBranch(const std::wstring& section, std::uint32_t nBranch);

 private:
  // A folder key, expanded, or the product's program folder when missing;
  // *problem says why the manifest may not give it (empty when it may).
  std::wstring ReadProgramFolder(const std::wstring& section, const std::wstring& key, std::wstring* problem);
  // A combine or notify handler: "tray" as it is, else a checked path. The
  // first problem met stays in *problem.
  std::wstring ReadHandler(const std::wstring& section, const std::wstring& key, std::wstring* problem);
  // True, with the entry put on the refused list, when one of its names or
  // the problem of one of its paths (pathProblem, empty for none) refuses it.
  bool Refuse(FileEntry& entry, const std::wstring& pathProblem);
  // The notification record of the keys "hint", "title" and "detail" with
  // the given suffix; empty when the hint key is missing.
  std::wstring ReadNotify(const std::wstring& section, const std::wstring& suffix);
  // Enters the key's action under fileName when the key is present.
  void AddAction(const std::wstring& section, const std::wstring& key, const std::wstring& fileName,
                 std::uint32_t repeat);

  Manifest& manifest_;
  ParseResult& result_;
  // The installation as the whole walk (ParseAll) sees it; null for the
  // single steps, which ask the files themselves.
  InstalledFiles* installed_ = nullptr;
};

}  // namespace manifest
