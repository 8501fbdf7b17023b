// One module: its library files, then either its chosen variant (an update
// pack the host installs) or its program files.

#include "manifest/manifest_parse.h"
#include "manifest/walk_observer.h"

namespace manifest {

// Libraries are parsed first, and a failure there ends the module before its variant or program
// files are looked at. Library entries already appended remain even if a program section fails
// later.
HRESULT ManifestWalk::ParseModule(const std::wstring& module) {
  WalkObserver* observer = CurrentWalkObserver();
  if (observer) observer->OnModule(module, manifest_.HasSection(module));
  if (!manifest_.HasSection(module)) return E_FAIL;
  const HRESULT libraries = ParseLibFile(module);
  if (FAILED(libraries)) return libraries;

  const std::uint32_t nBranch = manifest_.ReadUInt(module, L"branch");
  if (nBranch > 0) {
    // A chosen variant takes the place of the whole "binfile" list, as this block returns on both
    // of its paths. When no variant is chosen, control falls through to the list.
    if (const auto nSel = CheckBinFileBranch(module, nBranch)) {
      const auto key = [&](const wchar_t* stem) { return NumberedKey(stem, *nSel); };
      FileEntry entry;
      entry.kind = kFileUpdatePack;
      entry.group = module;
      entry.forceFlag = manifest_.ReadUInt(module, key(L"forceupdate"));
      entry.fileName = manifest_.ReadText(module, key(L"filename"));
      entry.targetName = entry.fileName;
      entry.crc = manifest_.ReadCrc(module, key(L"crc"));
      entry.sha256 = manifest_.ReadCrc(module, key(L"sha256"));
      entry.size = manifest_.ReadUInt(module, key(L"filesize"));
      entry.url = manifest_.ReadText(module, key(L"url"));
      std::wstring pathProblem;
      entry.path = ReadProgramFolder(module, key(L"path"), &pathProblem);
      entry.version = manifest_.ReadText(module, key(L"ver"));
      entry.notify = ReadNotify(module, std::to_wstring(*nSel));
      // A refused variant ends the module with success; it does not fall back to the program
      // files.
      if (Refuse(entry, pathProblem)) return S_OK;
      // Kept for AddAction, which needs the name after the entry has been moved away.
      const std::wstring fileName = entry.fileName;
      if (observer) observer->OnFileDecided(entry, FileDecision::kTaken);
      result_.binFiles.Append(std::move(entry));
      AddAction(module, key(L"action"), fileName, 1);
      return S_OK;
    }
  }

  // The first failing section stops the loop and its result becomes the module's.
  for (const std::wstring& section : manifest_.ReadList(module, L"binfile")) {
    const HRESULT file = ParseBinFileSection(section, module);
    if (FAILED(file)) return file;
  }
  return S_OK;
}

}  // namespace manifest
