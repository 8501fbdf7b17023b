// orbil-release pack SOURCE OUT --base-url URL

#include <windows.h>

#include <set>

#include "foundation/base/ascii.h"
#include "foundation/base/clock.h"
#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/path_string.h"
#include "foundation/formats/utc_time.h"
#include "release/cancel.h"
#include "release/commands.h"
#include "release/condition_check.h"
#include "release/description.h"
#include "release/file_io.h"
#include "release/manifest_text.h"
#include "release/own_version_check.h"
#include "release/pack_stream.h"
#include "release/previous_release.h"
#include "release/release_checks.h"
#include "release/release_file.h"
#include "release/release_key.h"
#include "release/release_times.h"
#include "release/rollout_condition.h"
#include "release/rollout_plan.h"
#include "release/staging_folder.h"
#include "transfer/pack_decoder.h"

namespace release {
namespace {

// Packs a release folder described by release.ini into compressed files, a manifest, the
// manifest's own pack and, with a key, a signature. RunPackCommand checks the description, key,
// previous release and rollout first, then packs and checks file by file, and then builds the
// manifest from the collected entries, reads it back, packs it and signs it. Output goes into a
// StagingFolder and reaches its final place through Publish, the last step that can refuse.
// Helpers that can fail fill a Problem, and the command prints the first one and stops.
std::wstring FilesFolder(const ReleaseFile& file) { return L"files\\" + file.module; }

// Mirrors on the server the layout that FilesFolder gives on disk: module core and name a.dll end
// in /files/core/a.dll.pack. The base must come without a trailing slash, which RunPackCommand
// takes off, or the URL would hold two in a row.
std::wstring FileUrl(const std::wstring& baseUrl, const ReleaseFile& file) {
  return baseUrl + L"/files/" + file.module + L"/" + file.name + L".pack";
}

// A problem at a column of a key's value in release.ini.
Problem AtKey(const std::wstring& source, const ReleaseFile& file, const wchar_t* key, std::size_t column,
              const std::wstring& reason) {
  // The map holds where each key was written in release.ini. A key without an entry has no
  // position to point at, so the problem then names the description alone.
  const auto written = file.written.find(key);
  const std::wstring description = path::Join(source, kDescriptionName);
  if (written == file.written.end()) return Problem{description, reason};
  // Column 1 of the value is its first character, so one is taken off the sum: column 3 of a value
  // that starts at column 7 is reported as column 9.
  return At(description, written->second.line, written->second.column + static_cast<int>(column) - 1, reason);
}

// Everything release.ini says that can be checked without reading the files.
bool CheckDescribed(const std::wstring& source, const std::wstring& baseUrl, const ReleaseFile& file,
                    Problem* problem) {
  const std::wstring path = path::Join(source, file.name);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *problem = Problem{path, L"named in release.ini but not in the release folder"};
    return false;
  }
  // INVALID_FILE_ATTRIBUTES has every bit set, so it has to be ruled out before the directory bit
  // is tested. In the other order a missing file would be reported as a folder.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *problem = Problem{path, L"is a folder, not a file"};
    return false;
  }
  // An empty expression passes without being parsed, and an empty finding.reason means that
  // CheckCondition found no fault. The finding's column goes to AtKey, so that the message points
  // into the expression as it stands in release.ini.
  const auto expression = [&](const wchar_t* key, const std::wstring& text) {
    if (text.empty()) return true;
    const ConditionFinding finding = CheckCondition(text);
    if (finding.reason.empty()) return true;
    *problem = AtKey(source, file, key, finding.column, L"[" + file.name + L"] " + key + L": " + finding.reason);
    return false;
  };
  if (!expression(L"check", file.check) || !expression(L"action", file.action)) return false;
  if (!file.path.empty()) {
    const std::wstring trouble = TargetPathProblem(file.path);
    if (!trouble.empty()) {
      *problem = Problem{L"release.ini [" + file.name + L"] path=" + file.path, trouble};
      return false;
    }
  }
  // The value is either the word tray, in any letter case, or a path held to the same rules as
  // path= above. An empty value is left alone.
  if (!file.notify.empty() && !ascii::EqualsNoCase(file.notify, std::wstring(L"tray"))) {
    const std::wstring trouble = TargetPathProblem(file.notify);
    if (!trouble.empty()) {
      *problem = Problem{L"release.ini [" + file.name + L"] notify=" + file.notify, L"neither tray nor a handler path: " + trouble};
      return false;
    }
  }
  // The finished URL is checked and not the base alone, because the module and the file name
  // become part of it. A bad base URL therefore shows up with the first file's URL.
  const std::wstring url = FileUrl(baseUrl, file);
  const std::wstring trouble = UrlProblem(url);
  if (!trouble.empty()) {
    *problem = Problem{url, trouble};
    return false;
  }
  return true;
}

// Files of the release folder that release.ini does not name.
std::vector<std::wstring> UndescribedFiles(const std::wstring& source, const ReleaseDescription& description) {
  // The description's own name is put in first, or release.ini would be listed as left out. The
  // set compares without regard to case, as Windows file names do, so A.DLL in the folder matches
  // a.dll in the description.
  std::set<std::wstring, ascii::LessNoCase> named = {kDescriptionName};
  for (const ReleaseFile& file : description.files) named.insert(file.name);
  std::vector<std::wstring> left;
  WIN32_FIND_DATAW found = {};
  // A search that cannot start gives an empty list and no problem: the result feeds only the notes
  // that RunPackCommand prints, and does not decide whether the release is packed.
  handles::UniqueFind find(::FindFirstFileW(path::Join(source, L"*").c_str(), &found));
  if (!find) return left;
  do {
    // This also drops the . and .. entries. The continue still runs the loop's condition, so the
    // search moves on to the next entry.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (named.count(found.cFileName) == 0) left.push_back(found.cFileName);
  } while (::FindNextFileW(find.get(), &found));
  return left;
}

// The one source of the base name: the manifest, its pack, the default manifest URL and the lookup
// in the previous release all take it from here.
std::wstring ManifestName(const ReleaseDescription& description) { return description.manifest; }

// A serial that does not grow over the previous release's, or a release
// without one after a signed release: what a component built for signed
// releases refuses on the machines that took the previous one.
Problem SerialProblem(const PreviousRelease& previous, const ReleaseArguments& arguments) {
  // A Problem with an empty reason means no objection. A previous release without a serial sets no
  // lower limit, so nothing is compared.
  if (!previous.hasSerial) return Problem{};
  const std::wstring old = std::to_wstring(previous.serial);
  if (arguments.serial.empty()) {
    return Problem{L"--previous " + previous.from,
                   L"the previous release is signed with serial " + old +
                       L"; this one is not, and a component built for signed releases refuses it: sign it with "
                       L"--sign and a --serial above " + old};
  }
  // An equal serial is a problem too: after 7, both 6 and 7 are reported and 8 passes. The empty
  // serial has to be handled above, since std::stoul throws on empty text.
  if (std::stoul(arguments.serial) <= previous.serial) {
    return Problem{L"--serial " + arguments.serial,
                   L"does not grow over the previous release's serial " + old + L" (" + previous.from +
                       L"): machines that accepted it take this one only if its serial is at least as high, and "
                       L"a release must be told from the one it replaces"};
  }
  return Problem{};
}

void PrintChanges(const PreviousRelease& previous, const std::vector<FileChange>& changes, Console& console) {
  // Indexed by FileChange's kind, so the kinds must stay within 0 to 3. A fifth kind needs a
  // larger array, or the count would be written past its end.
  std::size_t counts[4] = {};
  for (const FileChange& change : changes) ++counts[change.kind];
  console.Line(L"compared with the previous release " + previous.from +
               (previous.hasSerial ? L" (release serial " + std::to_wstring(previous.serial) + L")" : L"") + L": " +
               std::to_wstring(counts[FileChange::kChanged]) + L" changed, " +
               std::to_wstring(counts[FileChange::kAdded]) + L" added, " +
               std::to_wstring(counts[FileChange::kRemoved]) + L" removed, " +
               std::to_wstring(counts[FileChange::kSame]) + L" the same");
  for (const FileChange& change : changes) {
    if (change.kind == FileChange::kSame) continue;
    // A change marked sameVersion is printed as a warning, but it does not stop the release.
    console.Line((change.sameVersion ? L"  warning: " : L"  ") + ChangeLine(change));
  }
}

// Every file of a staged release gets the rollout condition in its check.
bool StageFiles(const RolloutPlan& plan, ReleaseDescription& description, Problem* problem) {
  if (!plan.staged) return true;
  // One call text serves all files, so they share one share and one salt. RunResignCommand relies
  // on this when it prints the first rollout it finds for the whole release.
  const std::wstring call = RolloutCall(plan.hundredths, plan.salt);
  for (ReleaseFile& file : description.files) {
    // The guarded text replaces the check in the description itself, and ManifestText later writes
    // from there. CheckDescribed has passed the original text by then, so a fault found below
    // comes from joining the two.
    file.check = GuardedCheck(file.check, call);
    const ConditionFinding finding = CheckCondition(file.check);
    if (!finding.reason.empty()) {
      *problem = Problem{L"release.ini [" + file.name + L"] check with the rollout", finding.reason};
      return false;
    }
  }
  return true;
}

// What a signed release says of itself: its serial, when it was signed and
// until when it holds.
bool StampOf(const ReleaseArguments& arguments, ReleaseStamp* stamp, Problem* problem) {
  // Without a key the stamp stays empty, and the manifest is written with that empty stamp.
  if (arguments.keyFile.empty()) return true;
  stamp->serial = arguments.serial;
  // Dividing and multiplying by kSecond cuts the time to a whole second: 12.7 seconds become 12.
  // The expiry is worked out from this same cut value, so it agrees with the signing time written
  // in the manifest.
  const std::uint64_t signedAt = clock_seam::Clock().SystemTimeNow() / utc_time::kSecond * utc_time::kSecond;
  stamp->signedAt = utc_time::Format(signedAt);
  if (arguments.expires.empty()) return true;
  std::uint64_t expires = 0;
  std::wstring trouble;
  if (!ExpiresAt(arguments.expires, signedAt, &expires, &trouble)) {
    *problem = Problem{L"--expires " + arguments.expires, trouble};
    return false;
  }
  // Reached only when an expiry was given. Otherwise the field stays empty, which the closing
  // summary prints as never expires.
  stamp->expires = utc_time::Format(expires);
  return true;
}

}  // namespace

int RunPackCommand(const ReleaseArguments& arguments, Console& console) {
  // Ends the progress display before the error is printed and hands back the exit code, so that
  // each failure below is a single return statement.
  const auto refuse = [&console](const Problem& problem) {
    console.EndProgress();
    console.Error(L"orbil-release: " + problem.Line());
    return kExitRefused;
  };
  const std::wstring source = FullPath(arguments.source);
  if (!IsFolder(source)) return refuse(Problem{source, L"no such folder"});
  // Slashes at the end are taken off one by one in the loop, since FileUrl and the default
  // manifest URL add their own. An empty value stays empty.
  std::wstring baseUrl = arguments.baseUrl;
  while (!baseUrl.empty() && baseUrl.back() == L'/') baseUrl.pop_back();

  Problem problem;
  ReleaseDescription description;
  if (!ReadDescription(source, &description, &problem)) return refuse(problem);
  // All entries are checked before the first file is packed, so a mistake in the last one does not
  // cost the packing of the others.
  for (const ReleaseFile& file : description.files) {
    if (!CheckDescribed(source, baseUrl, file, &problem)) return refuse(problem);
  }
  for (const std::wstring& name : UndescribedFiles(source, description)) {
    console.Line(L"note: " + name + L" lies in the release folder but release.ini does not name it; left out");
  }
  // Needed before the loop, because CheckPack decodes each pack after it is written.
  if (FAILED(BindDecompressor())) {
    return refuse(Problem{L"zlib1.dll", L"cannot be loaded from orbil-release.exe's folder"});
  }
  // A signed release: the key first, so a bad key file refuses before any work.
  release_signature::KeyPair key;
  const bool signing = !arguments.keyFile.empty();
  if (signing && !ReadKeyFile(FullPath(arguments.keyFile), &key, &problem)) return refuse(problem);
  const std::wstring manifestUrl = !arguments.manifestUrl.empty()
                                       ? arguments.manifestUrl
                                       : baseUrl + L"/orbil/" + ManifestName(description) + L".pack";
  // The manifest URL matters only as what the signature is made for, so an unsigned release does
  // not check it.
  if (signing) {
    const std::wstring trouble = UrlProblem(manifestUrl);
    if (!trouble.empty()) return refuse(Problem{manifestUrl, trouble});
  }

  // The release this one replaces: read before any work, so that what
  // machines would refuse is refused first.
  PreviousRelease previous;
  const bool comparing = !arguments.previous.empty();
  if (comparing) {
    if (!ReadPreviousRelease(arguments.previous, ManifestName(description), &previous, &problem)) return refuse(problem);
    const Problem serial = SerialProblem(previous, arguments);
    // With --allow-downgrade the same finding is printed as a warning and the pack goes on. The
    // lower file versions in the loop below are treated the same way.
    if (!serial.reason.empty()) {
      if (!arguments.allowDowngrade) {
        return refuse(Problem{serial.subject, serial.reason + L"; --allow-downgrade packs it all the same"});
      }
      console.Line(L"warning: " + serial.Line() + L" (packed all the same: --allow-downgrade)");
    }
  }
  RolloutPlan plan;
  // A null previous release tells PlanRollout that there is none to compare with. StageFiles runs
  // only if the plan succeeded, since it reads the plan.
  if (!PlanRollout(arguments, comparing ? &previous : nullptr, &plan, &problem) ||
      !StageFiles(plan, description, &problem)) {
    return refuse(problem);
  }
  for (const std::wstring& line : plan.lines) console.Line(line);
  ReleaseStamp stamp;
  // The time is taken once. The manifest, its read-back and the closing summary all use this one
  // stamp, so they cannot differ by a second.
  if (!StampOf(arguments, &stamp, &problem)) return refuse(problem);
  std::vector<NewFile> newFiles;

  StagingFolder staging;
  // The staging folder is made only after the description, key, previous release, rollout and
  // stamp have passed, so a refusal for any of those leaves no folder behind.
  if (!staging.Create(arguments.out, &problem)) return refuse(problem);
  if (!staging.MakeFolder(L"orbil", &problem)) return refuse(problem);
  const std::wstring checkPath = path::Join(staging.Path(), L".decoded-check");

  std::vector<ManifestFile> entries;
  std::uint64_t totalBytes = 0;
  std::uint64_t totalPacked = 0;
  std::size_t index = 0;
  for (const ReleaseFile& file : description.files) {
    ++index;
    // A cancel is noticed between files and once more after the loop, so a file already being
    // packed is finished first.
    if (CancelRequested()) return refuse(Problem{arguments.out, L"cancelled; nothing was written"});
    const std::wstring sourcePath = path::Join(source, file.name);
    console.Progress(L"packing " + std::to_wstring(index) + L"/" + std::to_wstring(description.files.size()) +
                     L" " + file.name);
    FileFacts facts;
    if (!ReadFacts(sourcePath, file.role, &facts, &problem)) return refuse(problem);
    if (comparing) {
      // A file that the previous release did not have is not compared. The versions are compared
      // as signed 64-bit numbers, so a value with its top bit set counts as lower than one without
      // it. An equal version passes.
      const auto old = previous.files.find(file.name);
      if (old != previous.files.end() &&
          static_cast<std::int64_t>(facts.version) < static_cast<std::int64_t>(old->second.packed)) {
        const Problem back{sourcePath, L"version " + FormatVersion(facts.version) + L" is lower than the " +
                                           old->second.version + L" of the previous release (" + previous.from +
                                           L"): machines that took it never go back"};
        if (!arguments.allowDowngrade) {
          return refuse(Problem{back.subject, back.reason + L"; --allow-downgrade packs it all the same"});
        }
        console.Line(L"warning: " + back.Line() + L" (packed all the same: --allow-downgrade)");
      }
    }
    const std::wstring contradiction = OwnVersionWarning(file, facts.version);
    if (!contradiction.empty()) {
      // Column 1 points at the start of the check as written in release.ini. StageFiles may have
      // wrapped the text since then, so a position inside the current text would not fit the
      // source.
      console.Line(L"warning: " + AtKey(source, file, L"check", 1, L"[" + file.name + L"] check: " + contradiction).Line());
    }
    if (!staging.MakeFolder(FilesFolder(file), &problem)) return refuse(problem);
    const std::wstring packPath = path::Join(path::Join(staging.Path(), FilesFolder(file)), file.name + L".pack");
    PackedFile packed;
    // The last argument tells PackFile that the release is signed; packed.sha256 is read further
    // down only in that case.
    if (!PackFile(sourcePath, packPath, &packed, &problem, signing)) return refuse(problem);
    // The facts were read before packing, so two different sizes mean that the file was written to
    // in between. The manifest would then pair the version of one state with the bytes of another.
    if (packed.size != facts.size) return refuse(Problem{sourcePath, L"the file changed while it was packed"});
    // The pack is checked before its entry is made, so the manifest names only packs that passed.
    if (!CheckPack(packPath, checkPath, packed.size, packed, &problem)) return refuse(problem);
    const std::uint64_t packSize = packed.packSize;

    ManifestFile entry;
    // A pointer into description.files, not a copy. That list must not grow or be replaced until
    // ManifestText and ReadsBack have used the entries.
    entry.file = &file;
    entry.url = FileUrl(baseUrl, file);
    entry.crc = text::ToWide(packed.crc, text::kUtf8);
    entry.size = std::to_wstring(packed.size);
    entry.version = FormatVersion(facts.version);
    if (signing) entry.sha256 = release_signature::ToHex(packed.sha256);
    entries.push_back(entry);
    newFiles.push_back(NewFile{file.name, facts.version, entry.crc});
    totalBytes += facts.size;
    totalPacked += packSize;
    console.Line(L"packed " + std::wstring(file.role == FileRole::kProgram ? L"program " : L"library ") + file.name +
                 L" " + entry.version + L", " + entry.size + L" bytes -> " + std::to_wstring(packSize) +
                 L" bytes, crc " + entry.crc);
  }
  if (CancelRequested()) return refuse(Problem{arguments.out, L"cancelled; nothing was written"});

  const std::wstring manifestRelative = L"orbil\\" + ManifestName(description) + L".ini";
  const std::wstring packRelative = L"orbil\\" + ManifestName(description) + L".pack";
  const std::wstring manifestPath = path::Join(staging.Path(), manifestRelative);
  const std::string manifestBytes = ManifestText(description, entries, stamp);
  DWORD error = 0;
  if (!WriteWholeFile(manifestPath, manifestBytes, &error)) {
    return refuse(Problem{manifestPath, L"cannot write the manifest: " + SystemErrorText(error)});
  }
  // The written manifest is read again and compared with the values it was made from before it is
  // packed, so a value that does not survive the format stops the release here.
  if (!ReadsBack(manifestPath, description, entries, stamp, &problem)) return refuse(problem);
  // The component decodes a manifest pack without a size to expect.
  PackedFile manifestPacked;
  const std::wstring manifestPackPath = path::Join(staging.Path(), packRelative);
  if (!PackFile(manifestPath, manifestPackPath, &manifestPacked, &problem) ||
      !CheckPack(manifestPackPath, checkPath, 0, manifestPacked, &problem)) {
    return refuse(problem);
  }
  // The component takes no larger manifest.
  if (manifestBytes.size() > settings::ManifestMaxBytes() || manifestPacked.packSize > settings::ManifestPackMaxBytes()) {
    const std::wstring sizes = std::to_wstring(manifestBytes.size()) + L" bytes (" +
                               std::to_wstring(manifestPacked.packSize) + L" packed)";
    const std::wstring limits = std::to_wstring(settings::ManifestMaxBytes()) + L" (" +
                                std::to_wstring(settings::ManifestPackMaxBytes()) + L" packed)";
    return refuse(Problem{manifestPath, L"the manifest has " + sizes + L"; the component takes at most " + limits});
  }
  const std::wstring signatureRelative = packRelative + L".sig";
  // Works on the finished manifest pack and the URL together. A later change to either one needs a
  // new signature, so this has to stay after PackFile and before Publish.
  if (signing && !SignPack(key, manifestUrl, path::Join(staging.Path(), packRelative),
                           path::Join(staging.Path(), signatureRelative), &problem)) {
    return refuse(problem);
  }

  // Uses the versions and checksums gathered in the loop, so it can only run after all files are
  // packed. It prints and decides nothing.
  if (comparing) PrintChanges(previous, CompareWithPrevious(previous, newFiles), console);
  if (!staging.Publish(&problem)) return refuse(problem);
  const std::wstring out = FullPath(arguments.out);
  console.Line(L"release written to " + out + L": " + std::to_wstring(entries.size()) + L" files in " +
               std::to_wstring(description.modules.size()) + L" modules, " + std::to_wstring(totalBytes) +
               L" bytes packed into " + std::to_wstring(totalPacked));
  console.Line(L"  " + manifestRelative + L"  the manifest");
  console.Line(L"  " + packRelative + L"  the manifest's pack, which the " + ManifestName(description) +
               L" check fetches as /orbil/" + ManifestName(description) + L".pack from the update server");
  if (signing) {
    console.Line(L"  " + signatureRelative + L"  its signature by key " + KeyFingerprint(key.publicPoint) +
                 L"..., for " + manifestUrl + L" (release serial " + arguments.serial + L", signed " +
                 stamp.signedAt + (stamp.expires.empty() ? L", never expires" : L", expires " + stamp.expires) +
                 L")");
  }
  console.Line(L"  files\\  one pack per file, served as " + baseUrl + L"/files/MODULE/NAME.pack");
  return kExitDone;
}

}  // namespace release
