// orbil-release resign OUT --key KEY --serial N [--expires T] [--manifest-url URL]:
// a release that pack wrote, signed again with a new serial and expiry. Only
// the manifest, its pack and the signature change; the file packs stay as
// they are, and so do the pins of the files in the manifest.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "foundation/base/clock.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "foundation/formats/utc_time.h"
#include "manifest/manifest.h"
#include "manifest/rollout_bucket.h"
#include "release/commands.h"
#include "release/file_io.h"
#include "release/manifest_restamp.h"
#include "release/pack_stream.h"
#include "release/release_checks.h"
#include "release/release_file.h"
#include "release/release_key.h"
#include "release/release_times.h"
#include "release/rollout_condition.h"
#include "release/staging_folder.h"
#include "transfer/pack_decoder.h"

namespace release {
namespace {

// The new files beside the ones they replace, until they are moved over
// them; whatever is left of them is removed on every path.
class ResignedFiles {
 public:
  explicit ResignedFiles(std::wstring folder) : folder_(std::move(folder)) {}
  // Works on the temporary names only. After a move such a name no longer exists and its delete
  // simply fails, which is why the results are ignored. Files already moved into place are not
  // touched.
  ~ResignedFiles() {
    for (const std::wstring& name : names_) ::DeleteFileW(New(name).c_str());
    ::DeleteFileW(path::Join(folder_, L".resign-check").c_str());
  }
  // A copy would delete the same temporary files when the first of the two objects goes away.
  ResignedFiles(const ResignedFiles&) = delete;
  ResignedFiles& operator=(const ResignedFiles&) = delete;

  // The name is recorded before the caller writes anything, so a file that was only partly written
  // is removed as well. The path returned is the temporary one, and the order of the calls decides
  // the order in Replace.
  std::wstring Add(const std::wstring& name) {
    names_.push_back(name);
    return New(name);
  }
  std::wstring CheckPath() const { return path::Join(folder_, L".resign-check"); }
  // Moves each new file over its old one, in the order they were added.
  bool Replace(Problem* problem) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::wstring target = path::Join(folder_, names_[i]);
      // Source and target lie in the same folder, so the move is a rename, and
      // MOVEFILE_WRITE_THROUGH holds the call until the move has reached the disk.
      if (!::MoveFileExW(New(names_[i]).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The error code is taken first, because calls made while the message is put together
        // could overwrite it.
        const std::wstring error = SystemErrorText(::GetLastError());
        *problem = Problem{target, (i == 0 ? L"cannot be replaced, nothing was changed: "
                                           : L"cannot be replaced after " + names_[i - 1] +
                                                 L" was; run resign again: ") +
                                       error};
        return false;
      }
    }
    return true;
  }

 private:
  // For msg.pack this gives .msg.pack.resign. The leading dot and the ending keep the temporary
  // files apart from the names that FindManifestName and ManifestPacksIn look for.
  std::wstring New(const std::wstring& name) const { return path::Join(folder_, L"." + name + L".resign"); }

  std::wstring folder_;
  std::vector<std::wstring> names_;
};

// The one manifest (msg, quick or slow) in OUT\orbil.
bool FindManifestName(const std::wstring& folder, std::wstring* name, Problem* problem) {
  std::vector<std::wstring> found;
  for (const wchar_t* kind : {L"msg", L"quick", L"slow"}) {
    if (Exists(path::Join(folder, std::wstring(kind) + L".ini"))) found.push_back(kind);
  }
  // None and several are both refused: with two manifests nothing tells which one the serial is
  // meant for. The name is set only on success.
  if (found.size() != 1) {
    *problem = Problem{folder, found.empty() ? L"holds no msg.ini, quick.ini or slow.ini: resign takes the output "
                                               L"folder that orbil-release pack wrote"
                                             : L"holds more than one manifest"};
    return false;
  }
  *name = found[0];
  return true;
}

// The files of the manifest: every one must carry its SHA-256, which a
// component built for signed releases requires.
bool CheckPinned(manifest::Manifest& loaded, const std::wstring& manifestPath, std::vector<std::wstring>* checks,
                 Problem* problem) {
  // Goes from [main] to each module, and from there through both of its lists to the files' own
  // sections.
  for (const std::wstring& module : loaded.ReadList(L"main", L"module")) {
    for (const wchar_t* list : {L"libfile", L"binfile"}) {
      for (const std::wstring& file : loaded.ReadList(module, list)) {
        // A SHA-256 is 32 bytes, so its hexadecimal text has 64 digits. An absent or cut-off value
        // has another length and is refused.
        if (loaded.ReadText(file, L"sha256").size() != 64) {
          *problem = Problem{manifestPath, L"[" + file + L"] has no sha256: the release was packed without --sign, "
                                           L"and a signed release must pin every file; pack it again with --sign"};
          return false;
        }
        // The conditions are gathered on the way only so that RunResignCommand can print the
        // rollout at its end. They play no part in the test.
        checks->push_back(loaded.ReadCondition(file, L"check"));
      }
    }
  }
  return true;
}

// The new manifest reads back with the component's reader: the stamp as
// meant, and every file as it was.
bool ReadsBackRestamped(const std::wstring& written, manifest::Manifest& old, const ReleaseStamp& stamp,
                        Problem* problem) {
  manifest::Manifest loaded;
  if (loaded.Load(written.c_str()) < 0) {
    *problem = Problem{written, L"the component's reader cannot load the new manifest"};
    return false;
  }
  // Compares the exact text and reports the first difference, so the caller returns at once when
  // this gives false.
  const auto same = [&](const std::wstring& section, const std::wstring& key, const std::wstring& meant) {
    if (loaded.ReadText(section, key) == meant) return true;
    *problem = Problem{written, L"[" + section + L"] " + key + L" reads back as \"" + loaded.ReadText(section, key) +
                                    L"\" instead of \"" + meant + L"\""};
    return false;
  };
  // The module list is held against the old manifest, the other three keys against the new stamp.
  // Without an expiry stamp.expires is empty, so an expiry left over from the earlier signing
  // would be found here.
  if (!same(L"main", L"module", old.ReadText(L"main", L"module")) || !same(L"main", L"serial", stamp.serial) ||
      !same(L"main", L"signed", stamp.signedAt) || !same(L"main", L"expires", stamp.expires)) {
    return false;
  }
  for (const std::wstring& module : old.ReadList(L"main", L"module")) {
    for (const wchar_t* list : {L"libfile", L"binfile"}) {
      // The list is compared before its files, so a file that was lost or added shows as a changed
      // list. Walking the old manifest's lists is then enough to reach each file of the new one.
      if (!same(module, list, old.ReadText(module, list))) return false;
      for (const std::wstring& file : old.ReadList(module, list)) {
        // The keys of a file that must survive a resign. A key newly written for files has to be
        // added here too, or a change to it would go unnoticed.
        for (const wchar_t* key : {L"url", L"crc", L"filesize", L"ver", L"sha256", L"path", L"check", L"action"}) {
          if (!same(file, key, old.ReadText(file, key))) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

int RunResignCommand(const ReleaseArguments& arguments, Console& console) {
  const auto refuse = [&console](const Problem& problem) {
    console.Error(L"orbil-release: " + problem.Line());
    return kExitRefused;
  };
  const std::wstring out = FullPath(arguments.out);
  if (!IsFolder(out)) return refuse(Problem{out, L"no such folder"});
  const std::wstring folder = path::Join(out, L"orbil");
  Problem problem;
  std::wstring name;
  if (!FindManifestName(folder, &name, &problem)) return refuse(problem);
  release_signature::KeyPair key;
  if (!ReadKeyFile(FullPath(arguments.keyFile), &key, &problem)) return refuse(problem);
  // Without --manifest-url only a path is used, for example /orbil/msg.pack. It is no full URL, so
  // UrlProblem is asked only about an address given on the command line.
  const std::wstring manifestUrl =
      !arguments.manifestUrl.empty() ? arguments.manifestUrl : L"/orbil/" + name + L".pack";
  if (!arguments.manifestUrl.empty()) {
    const std::wstring trouble = UrlProblem(manifestUrl);
    if (!trouble.empty()) return refuse(Problem{manifestUrl, trouble});
  }
  // Has to come before DecodeFile reads the old pack and CheckPack reads the new one.
  if (FAILED(BindDecompressor())) {
    return refuse(Problem{L"zlib1.dll", L"cannot be loaded from orbil-release.exe's folder"});
  }

  const std::wstring manifestPath = path::Join(folder, name + L".ini");
  const std::wstring packPath = path::Join(folder, name + L".pack");
  std::string manifestBytes;
  DWORD error = 0;
  // The raw bytes are kept beside the loaded manifest: they are compared with the pack's content,
  // and Restamp works on them.
  if (!ReadWholeFile(manifestPath, &manifestBytes, &error)) {
    return refuse(Problem{manifestPath, L"cannot be read: " + SystemErrorText(error)});
  }
  manifest::Manifest old;
  if (old.Load(manifestPath.c_str()) < 0 || !old.HasSection(L"main")) {
    return refuse(Problem{manifestPath, L"the component's reader cannot load it as a manifest"});
  }
  // What is signed is what was released: a manifest changed by hand after
  // pack is not signed unseen.
  ResignedFiles files(folder);
  std::string packed;
  // The order matters: DecodeFile writes the check file that ReadWholeFile then reads. The
  // comparison is byte for byte, so even one added space in the .ini refuses. The 0 means that no
  // size is expected.
  if (FAILED(DecodeFile(packPath, files.CheckPath(), 0)) ||
      !ReadWholeFile(files.CheckPath(), &packed, &error) || packed != manifestBytes) {
    return refuse(Problem{manifestPath, L"is not what " + name + L".pack holds: resign signs a release as pack "
                                        L"wrote it; pack the release again instead"});
  }
  std::vector<std::wstring> checks;
  if (!CheckPinned(old, manifestPath, &checks, &problem)) return refuse(problem);
  const std::uint32_t oldSerial = old.ReadUInt(L"main", L"serial");
  const std::uint32_t newSerial = static_cast<std::uint32_t>(std::stoul(arguments.serial));
  // An equal serial passes, unlike in SerialProblem, so a release can get a new expiry under the
  // serial it has. With an old serial of 7, 6 is refused while 7 and 8 pass.
  if (newSerial < oldSerial) {
    return refuse(Problem{L"--serial " + arguments.serial, L"is lower than the release's serial " +
                                                               std::to_wstring(oldSerial) +
                                                               L", which machines that took it would refuse"});
  }

  ReleaseStamp stamp;
  stamp.serial = arguments.serial;
  // Cut to a whole second, so that the text in the manifest and the expiry worked out from this
  // value agree.
  const std::uint64_t signedAt = clock_seam::Clock().SystemTimeNow() / utc_time::kSecond * utc_time::kSecond;
  stamp.signedAt = utc_time::Format(signedAt);
  // Declared outside the block because the closing line needs it for Distance. It stays 0 without
  // an expiry, and that line then does not use it.
  std::uint64_t expires = 0;
  if (!arguments.expires.empty()) {
    std::wstring trouble;
    if (!ExpiresAt(arguments.expires, signedAt, &expires, &trouble)) {
      return refuse(Problem{L"--expires " + arguments.expires, trouble});
    }
    stamp.expires = utc_time::Format(expires);
  }
  std::string restamped;
  if (!Restamp(manifestBytes, stamp, &restamped)) return refuse(Problem{manifestPath, L"has no [main] section"});

  // These three calls fix the order in which Replace moves the files: manifest, pack, signature.
  // Until then the new content exists only under the temporary names.
  const std::wstring newManifest = files.Add(name + L".ini");
  const std::wstring newPack = files.Add(name + L".pack");
  const std::wstring newSignature = files.Add(name + L".pack.sig");
  if (!WriteWholeFile(newManifest, restamped, &error)) {
    return refuse(Problem{newManifest, L"cannot be written: " + SystemErrorText(error)});
  }
  // Compared before packing, so a manifest whose other values changed along with the stamp is
  // neither packed nor signed.
  if (!ReadsBackRestamped(newManifest, old, stamp, &problem)) return refuse(problem);
  // The component decodes a manifest pack without a size to expect.
  PackedFile newPacked;
  // Each step needs the result of the one before: the pack is made from the manifest, checked, and
  // then signed. Replace comes last, so a failure in an earlier step leaves the released files as
  // they were.
  if (!PackFile(newManifest, newPack, &newPacked, &problem) ||
      !CheckPack(newPack, files.CheckPath(), 0, newPacked, &problem) ||
      !SignPack(key, manifestUrl, newPack, newSignature, &problem) || !files.Replace(&problem)) {
    return refuse(problem);
  }

  console.Line(L"resigned " + packPath + L": release serial " + arguments.serial + L" (was " +
               std::to_wstring(oldSerial) + L"), signed " + stamp.signedAt +
               (stamp.expires.empty() ? L", never expires"
                                      : L", expires " + stamp.expires + L" (" + Distance(signedAt, expires) + L")") +
               L", by key " + KeyFingerprint(key.publicPoint) + L"... for " + manifestUrl);
  // One rollout speaks for the release, because pack puts the same call into the check of each
  // file. The loop stops at the first one found, and a release without a rollout prints no such
  // line.
  for (const std::wstring& check : checks) {
    const std::vector<FoundRollout> found = RolloutCallsIn(check);
    if (found.empty()) continue;
    console.Line(L"rollout: as it was, " + rollout::FormatPercent(found[0].hundredths) + L"% of the machines (salt " +
                 found[0].salt + L")");
    break;
  }
  console.Line(L"the file packs under " + path::Join(out, L"files") + L" are as they were");
  return kExitDone;
}

}  // namespace release
