// The data library files of a module: a difference file when one of the
// library's variants applies, else the full library when it is newer than
// the installed one.

#include "foundation/files/log_file.h"
#include "manifest/manifest_parse.h"
#include "manifest/version_check.h"
#include "manifest/walk_observer.h"
#include "product/product_folders.h"

namespace manifest {

// A module without a "libfile" value has no library work and succeeds. Sections are parsed in list
// order and the first failure ends the loop; entries that earlier sections appended to result_
// stay there, as nothing here takes them back.
HRESULT ManifestWalk::ParseLibFile(const std::wstring& module) {
  if (!manifest_.HasValue(module, L"libfile")) return S_OK;
  GetLog()->WriteLog(L"ParseLibFile: module = %s, libFile = %s", module.c_str(),
                     manifest_.ReadText(module, L"libfile").c_str());
  for (const std::wstring& section : manifest_.ReadList(module, L"libfile")) {
    const HRESULT file = ParseLibFileSection(section, module);
    if (FAILED(file)) {
      GetLog()->WriteLog(L"ParseLibFile: Error exit module = %s, token = %s", module.c_str(), section.c_str());
      return file;
    }
  }
  return S_OK;
}

// Fails only when the section is missing. A false check, a refused entry, a section without an
// address and a library that is already current return S_OK without adding to libFiles, so
// ParseLibFile goes on to the next section.
HRESULT ManifestWalk::ParseLibFileSection(const std::wstring& section, const std::wstring& module) {
  WalkObserver* observer = CurrentWalkObserver();
  // Reported ahead of the test below, so that an observer also hears of a section that is missing.
  if (observer) observer->OnFileSection(SectionKind::kLibrary, section, section, module, manifest_.HasSection(section));
  if (!manifest_.HasSection(section)) {
    GetLog()->WriteLog(L"ParseLibFileSection: Error File = %s No have", section.c_str());
    return E_FAIL;
  }
  FileEntry entry;
  entry.group = module;
  entry.fileName = section;
  entry.targetName = section;

  // Only kFalse stops the section; any other state goes on. The test comes before the path is
  // read, so a section that is out does not cause the library folder to be created.
  if (manifest_.CheckCondition(section, L"check") == ConditionState::kFalse) {
    GetLog()->WriteLog(L"ParseLibFileSection: CheckConditions = %s Error",
                       manifest_.ReadCondition(section, L"check").c_str());
    if (observer) observer->OnFileDecided(entry, FileDecision::kCheckFalse);
    return S_OK;
  }

  // The library folder is asked for only when needed: asking creates it.
  std::wstring problem;
  entry.path = manifest_.HasValue(section, L"path") ? manifest_.ReadCheckedPath(section, L"path", &problem)
                                                    : folders::LibFolder();
  entry.registryFlag = manifest_.ReadUInt(section, L"3rd");
  const bool hasNotify = manifest_.HasValue(section, L"notify");
  const std::wstring notify = hasNotify ? ReadHandler(section, L"notify", &problem) : std::wstring();

  const std::uint32_t nBranch = manifest_.ReadUInt(section, L"branch");
  // Without a value, either because "branch" is 0 or because CheckLibFileDiff chose none, the full
  // library below is tried instead.
  const std::optional<std::uint32_t> nSel =
      nBranch > 0 ? CheckLibFileDiff(section, nBranch) : std::optional<std::uint32_t>();
  if (nSel) {
    const auto key = [&](const wchar_t* stem) { return NumberedKey(stem, *nSel); };
    entry.kind = kFileLibraryDiff;
    entry.url = manifest_.ReadText(section, key(L"url"));
    entry.crc = manifest_.ReadCrc(section, key(L"crc"));
    entry.sha256 = manifest_.ReadCrc(section, key(L"sha256"));
    entry.size = manifest_.ReadUInt(section, key(L"filesize"));
    // Changes targetName only; fileName stays the section name. The two tables therefore use
    // different keys: section "a.dll" with a variant filename "a.diff" files its combine handler
    // under "a.diff" and its notify handler under "a.dll".
    if (manifest_.HasValue(section, key(L"filename"))) entry.targetName = manifest_.ReadText(section, key(L"filename"));
    const bool hasCombine = manifest_.HasValue(section, L"combine");
    const std::wstring combine = hasCombine ? ReadHandler(section, L"combine", &problem) : std::wstring();
    // Tested once the path, notify and combine readers have all had their chance to set problem,
    // and before anything reaches libFiles, combines or notifies.
    if (Refuse(entry, problem)) return S_OK;
    // Copied because the entry is moved into the list before the name serves as a key.
    const std::wstring targetName = entry.targetName;
    if (observer) observer->OnFileDecided(entry, FileDecision::kTaken);
    result_.libFiles.Append(std::move(entry));
    if (hasCombine) result_.combines[targetName] = combine;
  } else {
    // This return also skips the last step, so the section's notify handler is not recorded.
    if (!manifest_.HasValue(section, L"url")) {
      GetLog()->WriteLog(
          L"ParseLibFileSection: \u6ca1\u6709\u5168\u5e93\u5730\u5740\uff0c\u5e76\u4e0d\u8ba4\u4e3a\u89e3\u6790"
          L"\u5931\u8d25\uff0c\u5219\u7ee7\u7eed\u89e3\u6790\u4e0b\u4e00\u8282");
      if (observer) observer->OnFileDecided(entry, FileDecision::kNoAddress);
      return S_OK;
    }
    entry.kind = kFileFullLibrary;
    entry.url = manifest_.ReadText(section, L"url");
    entry.crc = manifest_.ReadCrc(section, L"crc");
    entry.sha256 = manifest_.ReadCrc(section, L"sha256");
    entry.version = manifest_.ReadText(section, L"ver");
    entry.size = manifest_.ReadUInt(section, L"filesize");
    // Refused before the version test, which would open the installed file.
    if (Refuse(entry, problem)) return S_OK;
    if (!CmpDownloadFileVersion(entry, installed_)) {
      GetLog()->WriteLog(L"ParseLibFileSection: CmpDownloadFileVersion Error targetfile = %s lastver = %s",
                         entry.targetName.c_str(), entry.version.c_str());
      if (observer) observer->OnFileDecided(entry, FileDecision::kAlreadyCurrent);
      return S_OK;
    }
    GetLog()->WriteLog(
        L"ParseLibFileSection: module = %s, file = %s \u6ca1\u6709\u5206\u652f\uff0c\u6216\u8005\u5206\u652f"
        L"\u6761\u4ef6\u4e0d\u6210\u7acb\uff0c\u76f4\u63a5\u5347\u7ea7\u5168\u5e93",
        module.c_str(), section.c_str());
    if (observer) observer->OnFileDecided(entry, FileDecision::kTaken);
    result_.libFiles.Append(std::move(entry));
  }

  // Reached only when an entry of either kind was appended, so a handler is not stored for a
  // library that was skipped.
  if (hasNotify) result_.notifies[section] = notify;
  return S_OK;
}

}  // namespace manifest
