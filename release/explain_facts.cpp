/*
 * Turns manifest reports and the state of this machine into facts and phrases for explain to
 * print. VersionSource probes library header, registry and disk again to say where a version came
 * from, and InUseNow tries an open. JudgeSerial fills a SerialVerdict from the manifest, the
 * accepted serial and the keys, which SerialLine then puts into words.
 */
#include "release/explain_facts.h"

#include <windows.h>

#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/files/file_exists.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_function_installed.h"
#include "product/release_serials.h"

namespace release {

std::wstring KindName(std::uint32_t kind) {
  switch (kind) {
    case manifest::kFileUpdatePack: return L"update pack (for the host to install)";
    case manifest::kFileFullLibrary: return L"full library";
    case manifest::kFileLibraryDiff: return L"library difference file";
    case manifest::kFileProgram: return L"program file";
    case manifest::kFileHotfix: return L"hotfix";
    default: return L"kind " + std::to_wstring(kind);
  }
}

// The number read into version is thrown away; what counts is which source answers. The header is
// tried before the registry, and when neither answers, the file's existence picks the wording, so
// a damaged library is told from a missing one.
std::wstring VersionSource(const manifest::VersionReport& report) {
  const bool library = report.source == L"flv" || (report.source == L"file" && report.kind == manifest::kFileFullLibrary);
  if (report.source == L"f3v") return L"registry value " + path::FileNamePart(report.path);
  if (library) {
    std::uint64_t version = 0;
    if (ReadLibraryHeaderVersion(report.path, &version)) return L"library header of " + report.path;
    if (ReadRegistryVersion(path::FileNamePart(report.path), &version)) {
      return L"registry value " + path::FileNamePart(report.path) + L", " + report.path + L" has no valid header";
    }
    return IsExistingFile(report.path) ? report.path + L" has no valid header and no registry value"
                                   : report.path + L" is missing and has no registry value";
  }
  if (!IsExistingFile(report.path)) return report.path + L" is missing";
  // An installed version of 0 is taken to mean that the file has no version resource.
  return report.installed == 0 ? report.path + L" has no version resource" : L"version resource of " + report.path;
}

// Both numbers are compared as signed, so a packed version with its top bit set is negative:
// 0x8000000000000000 stands older than 1.
Standing StandingOf(std::uint64_t installed, std::uint64_t offered) {
  const auto a = static_cast<std::int64_t>(installed);
  const auto b = static_cast<std::int64_t>(offered);
  return a < b ? Standing::kOlder : (a == b ? Standing::kSame : Standing::kNewer);
}

bool InUseNow(const std::wstring& path) {
  if (!IsExistingFile(path)) return false;
  // What moving the file aside needs: access to delete (rename) it, beside
  // anybody who shares that.
  handles::UniqueFile file(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // An open that fails for another reason, such as missing rights, gives false. The answer
  // describes this moment and can be out of date as soon as it is returned.
  return !file && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

SerialVerdict JudgeSerial(const std::wstring& manifestPath, manifest::Manifest& loaded,
                          const ReleaseArguments& arguments) {
  SerialVerdict verdict;
  // The name a run keeps the serial under: the check's "quick.ini", or for
  // UpdateFromManifest the name taken from its URL ("quick.pack" gives
  // "quick.ini").
  std::wstring name = path::FileNamePart(manifestPath);
  // Just the last extension goes: "a.b.pack" becomes "a.b.ini", and a name without a dot simply
  // gains ".ini".
  const std::size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  verdict.manifestName = name + L".ini";
  verdict.hasSerial = loaded.HasValue(L"main", L"serial");
  verdict.serial = loaded.ReadUInt(L"main", L"serial");
  verdict.accepted = release_serial::AcceptedSerial(verdict.manifestName);
  // An equal serial is not lower, so a release already accepted can be judged again without
  // complaint. With accepted at 0 the unsigned comparison cannot be true.
  verdict.lower = verdict.serial < verdict.accepted;
  verdict.enforced = !settings::ReleasePublicKey().empty() || !arguments.publicKey.empty();
  return verdict;
}

std::wstring SerialLine(const SerialVerdict& v) {
  if (!v.lower) return std::wstring();
  const std::wstring why = L"serial " + std::to_wstring(v.serial) + L" is lower than the " +
                           std::to_wstring(v.accepted) + L" this machine accepted for " + v.manifestName;
  if (v.enforced) return L"refused: " + why + L"; a component built for signed releases takes nothing of it";
  return L"note: " + why + L": a component built for signed releases refuses this release";
}

}  // namespace release
