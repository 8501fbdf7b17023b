// One program file of a module: its chosen variant, or the file without
// variants when it is newer than the installed one.

#include "manifest/manifest_parse.h"
#include "manifest/version_check.h"
#include "manifest/walk_observer.h"

namespace manifest {

HRESULT ManifestWalk::ParseBinFileSection(const std::wstring& section, const std::wstring& module) {
  WalkObserver* observer = CurrentWalkObserver();
  if (observer) observer->OnFileSection(SectionKind::kProgram, section, section, module, manifest_.HasSection(section));
  if (!manifest_.HasSection(section)) return E_FAIL;
  FileEntry entry;
  entry.kind = kFileProgram;
  entry.group = module;
  entry.fileName = section;
  entry.targetName = section;
  std::wstring pathProblem;
  entry.path = ReadProgramFolder(section, L"path", &pathProblem);

  if (manifest_.CheckCondition(section, L"check") == ConditionState::kFalse) {
    if (observer) observer->OnFileDecided(entry, FileDecision::kCheckFalse);
    return S_OK;
  }

  const std::uint32_t nBranch = manifest_.ReadUInt(section, L"branch");
  const std::optional<std::uint32_t> nSel =
      nBranch > 0 ? CheckBinFileBranch(section, nBranch) : std::optional<std::uint32_t>();
  if (nSel) {
    // A chosen variant is taken as it is: the manifest chose it for this
    // installation, so its version is not compared.
    const auto key = [&](const wchar_t* stem) { return NumberedKey(stem, *nSel); };
    entry.url = manifest_.ReadText(section, key(L"url"));
    entry.crc = manifest_.ReadCrc(section, key(L"crc"));
    entry.sha256 = manifest_.ReadCrc(section, key(L"sha256"));
    entry.size = manifest_.ReadUInt(section, key(L"filesize"));
    entry.version = manifest_.ReadText(section, key(L"ver"));
    entry.notify = ReadNotify(section, std::to_wstring(*nSel));
  } else {
    if (!manifest_.HasValue(section, L"url")) {
      if (observer) observer->OnFileDecided(entry, FileDecision::kNoAddress);
      return S_OK;
    }
    entry.url = manifest_.ReadText(section, L"url");
    entry.crc = manifest_.ReadCrc(section, L"crc");
    entry.sha256 = manifest_.ReadCrc(section, L"sha256");
    entry.size = manifest_.ReadUInt(section, L"filesize");
    entry.version = manifest_.ReadText(section, L"ver");
    entry.notify = ReadNotify(section, std::wstring());
  }
  // Refused before the version test, which would open the installed file.
  if (Refuse(entry, pathProblem)) return S_OK;
  if (!nSel && !CmpDownloadFileVersion(entry, installed_)) {
    if (observer) observer->OnFileDecided(entry, FileDecision::kAlreadyCurrent);
    return S_OK;
  }

  if (observer) observer->OnFileDecided(entry, FileDecision::kTaken);
  result_.binFiles.Append(std::move(entry));
  AddAction(section, L"action", section, 1);
  return S_OK;
}

}  // namespace manifest
