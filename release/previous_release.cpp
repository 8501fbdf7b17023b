/*
 * Turns the manifest of the release being replaced into a PreviousRelease and lists what the new
 * files change of it. ReadPreviousRelease gets the pack by download or from a folder, decodes it
 * to an .ini in a scratch folder and copies what it needs into *previous before that folder goes.
 * CompareWithPrevious then needs only that result and the new files, and ChangeLine words each
 * FileChange it returns.
 */
#include "release/previous_release.h"

#include "foundation/files/path_string.h"
#include "manifest/manifest.h"
#include "manifest/version_value.h"
#include "release/file_io.h"
#include "release/manifest_files.h"
#include "release/release_fetch.h"
#include "release/release_file.h"
#include "release/staging_folder.h"
#include "transfer/pack_decoder.h"

namespace release {

bool ReadPreviousRelease(const std::wstring& where, const std::wstring& manifestKind, PreviousRelease* previous,
                         Problem* problem) {
  // Needed for a local release too, as the decoded .ini is written here; the destructor removes
  // the folder on every return below.
  ScratchFolder scratch;
  if (scratch.Path().empty()) {
    *problem = Problem{where, L"no temporary folder to read the previous release in"};
    return false;
  }
  std::wstring pack;
  if (IsUrl(where)) {
    previous->from = where;
    pack = scratch.Next(L".pack");
    std::wstring trouble;
    if (!FetchFile(where, pack, &trouble)) {
      *problem = Problem{where, L"the previous release cannot be fetched: " + trouble};
      return false;
    }
  } else {
    pack = path::Join(path::Join(FullPath(where), L"orbil"), manifestKind + L".pack");
    previous->from = pack;
    if (!Exists(pack)) {
      *problem = Problem{pack, L"no such file: --previous names the folder pack wrote for the release replaced "
                               L"(or the URL of its manifest pack)"};
      return false;
    }
  }
  const std::wstring decoded = scratch.Next(L".ini");
  manifest::Manifest loaded;
  // Within the limits the component decodes a manifest pack in.
  if (FAILED(DecodeFile(pack, decoded, PackLimits::ForManifest())) || loaded.Load(decoded.c_str()) < 0 ||
      !loaded.HasSection(L"main")) {
    *problem = Problem{previous->from, L"the previous release's manifest pack does not decode to a manifest"};
    return false;
  }
  // hasSerial keeps a manifest without a serial apart from one whose serial is 0.
  previous->hasSerial = loaded.HasValue(L"main", L"serial");
  previous->serial = loaded.ReadUInt(L"main", L"serial");
  for (const NamedFile& file : ListManifestFiles(loaded).files) {
    // Skipped before the map is touched, so a difference entry neither adds a record nor
    // overwrites one of the same name.
    if (file.kind == NamedKind::kDifference) continue;
    PreviousFile& known = previous->files[file.name];
    known.version = file.version;
    known.packed = ParseVersion(file.version);
    known.crc = file.crc;
  }
  for (const std::wstring& module : loaded.ReadList(L"main", L"module")) {
    for (const wchar_t* list : {L"libfile", L"binfile"}) {
      for (const std::wstring& file : loaded.ReadList(module, list)) {
        const std::wstring check = loaded.ReadCondition(file, L"check");
        // No duplicates are dropped: a file listed under two modules gives its check twice.
        if (!check.empty()) previous->checks.push_back(check);
      }
    }
  }
  return true;
}

std::vector<FileChange> CompareWithPrevious(const PreviousRelease& previous, const std::vector<NewFile>& files) {
  std::vector<FileChange> changes;
  // Ignores case as previous.files does, so a file whose name changed only in case is not also
  // reported as removed.
  std::map<std::wstring, bool, ascii::LessNoCase> seen;
  for (const NewFile& file : files) {
    FileChange change;
    change.name = file.name;
    change.newVersion = FormatVersion(file.version);
    seen[file.name] = true;
    const auto old = previous.files.find(file.name);
    if (old == previous.files.end()) {
      change.kind = FileChange::kAdded;
    } else {
      change.oldVersion = old->second.version;
      const bool sameBytes = !old->second.crc.empty() && old->second.crc == file.crc;
      change.kind = sameBytes ? FileChange::kSame : FileChange::kChanged;
      change.sameVersion = !sameBytes && file.version == old->second.packed;
    }
    changes.push_back(change);
  }
  // What no new file matched is reported as removed, after the new files' changes and in the map's
  // name order.
  for (const auto& old : previous.files) {
    if (seen.count(old.first) != 0) continue;
    FileChange change;
    change.kind = FileChange::kRemoved;
    change.name = old.first;
    change.oldVersion = old.second.version;
    changes.push_back(change);
  }
  return changes;
}

std::wstring ChangeLine(const FileChange& change) {
  switch (change.kind) {
    case FileChange::kAdded: return L"added    " + change.name + L" " + change.newVersion;
    case FileChange::kSame: return L"same     " + change.name + L" " + change.newVersion;
    case FileChange::kRemoved:
      return L"removed  " + change.name + L" " + change.oldVersion +
             L" (machines keep the installed copy: a manifest only adds and replaces)";
    case FileChange::kChanged: break;
  }
  std::wstring line = L"changed  " + change.name + L" " + change.oldVersion + L" -> " + change.newVersion;
  if (change.sameVersion) {
    line += L" (other bytes under the same version: machines that took the previous release find theirs "
            L"current and keep it)";
  }
  return line;
}

}  // namespace release
