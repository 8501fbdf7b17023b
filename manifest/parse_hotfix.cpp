// The hotfix files of a manifest: numbered entries taken in order until the
// first one that does not apply.

#include "manifest/manifest_parse.h"
#include "manifest/version_check.h"
#include "manifest/walk_observer.h"

namespace manifest {

namespace {
constexpr wchar_t kHotfix[] = L"hotfix";
}  // namespace

HRESULT ManifestWalk::ParseHotfix() {
  if (!manifest_.HasSection(kHotfix)) return S_OK;
  const std::uint32_t count = manifest_.ReadUInt(kHotfix, L"patch");
  WalkObserver* observer = CurrentWalkObserver();
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto key = [i](const wchar_t* stem) { return NumberedKey(stem, i); };
    FileEntry entry;
    entry.kind = kFileHotfix;
    entry.group = kHotfix;
    entry.version = manifest_.ReadText(kHotfix, key(L"ver"));
    entry.fileName = manifest_.ReadText(kHotfix, key(L"filename"));
    // Without its own target name a hotfix is installed under its file
    // name: an empty name would make the installed file the folder itself.
    entry.targetName = manifest_.HasValue(kHotfix, key(L"targetfilename"))
                           ? manifest_.ReadText(kHotfix, key(L"targetfilename"))
                           : entry.fileName;
    entry.crc = manifest_.ReadCrc(kHotfix, key(L"crc"));
    entry.sha256 = manifest_.ReadCrc(kHotfix, key(L"sha256"));
    entry.url = manifest_.ReadText(kHotfix, key(L"url"));
    std::wstring pathProblem;
    entry.path = ReadProgramFolder(kHotfix, key(L"path"), &pathProblem);
    if (observer) observer->OnFileSection(SectionKind::kHotfix, kHotfix, entry.fileName, kHotfix, true);

    const ConditionState check = manifest_.CheckCondition(kHotfix, key(L"check"));
    // One that would be taken but is refused does not end the list: the
    // stage reports it failed, with every later hotfix of its group.
    if (check != ConditionState::kFalse && Refuse(entry, pathProblem)) continue;
    const bool taken = check == ConditionState::kMissing ? CmpDownloadFileVersion(entry, installed_)
                                                         : check == ConditionState::kTrue;
    if (!taken) {
      if (observer) observer->OnFileDecided(entry, FileDecision::kHotfixStop);
      break;
    }
    if (observer) observer->OnFileDecided(entry, FileDecision::kTaken);

    const std::wstring fileName = entry.fileName;
    result_.binFiles.Append(std::move(entry));
    AddAction(kHotfix, key(L"action"), fileName, manifest_.ReadUInt(kHotfix, key(L"repeat"), 1));
  }
  return S_OK;
}

}  // namespace manifest
