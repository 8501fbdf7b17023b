// orbil-release verify URL|OUT: a release checked where it is served. The
// manifest pack (and its signature) is fetched as a component fetches it,
// with the component's own HTTP layer, host check and this machine's proxy
// settings, then every file pack the manifest names; each is decoded with
// the component's decoder and compared with what the manifest says of it.
// A folder that pack wrote is checked the same way, without the network.

#include <windows.h>

#include "engine/contained_path.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "manifest/manifest.h"
#include "manifest/version_value.h"
#include "release/cancel.h"
#include "release/commands.h"
#include "release/explain_signature.h"
#include "release/file_io.h"
#include "release/json_writer.h"
#include "release/manifest_files.h"
#include "release/pack_stream.h"
#include "release/release_checks.h"
#include "release/release_fetch.h"
#include "release/release_file.h"
#include "release/staging_folder.h"
#include "transfer/pack_decoder.h"
#include "transfer/signed_pack.h"

namespace release {
namespace {

// What was found of one file.
struct FileVerdict {
  // What the manifest claims. The sizes and the checksum below are what was measured, and
  // CheckFile compares the two.
  NamedFile file;
  std::wstring from;  // the URL fetched, or the pack in the folder
  // Size of the compressed pack. It stays 0 when no pack could be obtained.
  std::uint64_t packBytes = 0;
  // Taken from the decoded file, as is crc. Both keep their defaults when the check ends before
  // decoding.
  std::uint64_t size = 0;
  std::string crc;
  std::wstring problem;  // empty: as the manifest names it
};

// What was found of one manifest pack.
struct ManifestVerdict {
  std::wstring from;
  // Set once the pack is at hand, also for a folder where nothing is downloaded. Without it
  // PrintText leaves out the signature line.
  bool fetched = false;
  std::vector<std::wstring> problems;  // the manifest's own faults, each as it is found
  // 0 also stands for a pack that did not decode; PrintText and ToJson read it that way.
  std::uint64_t decodedBytes = 0;
  std::size_t modules = 0;
  SignatureFacts signature;
  bool signatureExpected = false;  // a key is at hand (the build's, or --key)
  std::vector<FileVerdict> files;
};

// The manifest's own faults and those of its files.
std::size_t FaultsOf(const ManifestVerdict& verdict) {
  // A file counts once however it failed: two manifest problems and one bad file among five give
  // 3. The sum decides the summary and the exit code.
  std::size_t faults = verdict.problems.size();
  for (const FileVerdict& file : verdict.files) faults += file.problem.empty() ? 0 : 1;
  return faults;
}

// Holds what the checks of several manifests share: the arguments, the console and a scratch
// folder for fetched and decoded files. The first two are references and must outlive the object.
// Verify makes a new verdict for each manifest and returns early only where the later steps would
// have nothing to work on. Callers ask ready() before the first Verify and cancelled() after the
// last.
class Verifier {
 public:
  Verifier(const ReleaseArguments& arguments, Console& console) : arguments_(arguments), console_(console) {}

  // Checks the manifest pack at source (a URL, or a file of a folder that
  // pack wrote, whose files lie below root).
  ManifestVerdict Verify(const std::wstring& source, const std::wstring& root, const std::string& signedPath) {
    ManifestVerdict verdict;
    verdict.from = source;
    std::wstring obtained;
    // An empty root means that the source is a URL to fetch. Otherwise the source is itself the
    // local file, and it is passed as such.
    const std::wstring pack = Obtain(source, root.empty() ? std::wstring() : source, L".pack", &obtained);
    if (pack.empty()) {
      verdict.problems.push_back(obtained);
      return verdict;
    }
    verdict.fetched = true;
    // In a folder the signature lies beside the pack already.
    const std::wstring signature = pack + L".sig";
    if (root.empty()) {
      std::wstring missing;
      // The result and the message are dropped on purpose: a missing signature is a fault only
      // when a key is at hand. Its absence shows in verdict.signature.present and is judged
      // further down.
      FetchFile(transfer::SignatureUrlOf(source), signature, &missing);
    }
    // Looks at the pack as obtained, before it is decoded, so the signature facts are there even
    // if decoding fails.
    CheckSignature(pack, signature, signedPath, arguments_.publicKey, &verdict.signature);
    // An empty keySource means that neither the arguments nor the build gave a key, so there is
    // nothing to hold the release to.
    verdict.signatureExpected = !verdict.signature.keySource.empty();

    const std::wstring decoded = scratch_.Next(L".ini");
    // Within the limits the component decodes a manifest pack in.
    if (FAILED(DecodeFile(pack, decoded, PackLimits::ForManifest()))) {
      verdict.problems.push_back(L"the manifest pack does not decode with the component's decoder");
      return verdict;
    }
    DWORD ignored = 0;
    FileSize(decoded, &verdict.decodedBytes, &ignored);
    manifest::Manifest loaded;
    if (loaded.Load(decoded.c_str()) < 0 || !loaded.HasSection(L"main")) {
      verdict.problems.push_back(L"not a manifest: it has no [main] section");
      return verdict;
    }
    // The serial stands in the manifest's text, so it can be read only now, after the other
    // signature facts.
    ReadSerial(loaded, &verdict.signature);
    // Recorded without returning, so that one run shows the faults of the files as well. Without a
    // key neither a missing nor an unchecked signature counts as a fault.
    if (verdict.signatureExpected && !verdict.signature.verifies) {
      verdict.problems.push_back(
          verdict.signature.present
              ? L"the signature does not verify with " + verdict.signature.keySource
              : L"no signature beside the pack: a component built for signed releases refuses it");
    }
    verdict.modules = loaded.ReadList(L"main", L"module").size();
    const ManifestListing listing = ListManifestFiles(loaded);
    // Only the first missing section is named. The files that were listed are still checked below.
    if (!listing.missingSections.empty()) {
      verdict.problems.push_back(L"section [" + listing.missingSections.front() +
                                 L"] is named but missing: an update run takes no file of this manifest");
    }
    // The presence of a signature decides, not whether it verified. Files without a pinned SHA-256
    // are therefore reported even when no key is at hand.
    const bool signedRelease = verdict.signature.present;
    std::size_t index = 0;
    for (const NamedFile& file : listing.files) {
      ++index;
      // Leaves the list of files short. RunVerifyCommand asks cancelled() afterwards and refuses,
      // so a partial result is not reported as complete.
      if (CancelRequested()) break;
      if (!arguments_.json) {
        console_.Progress(L"checking " + std::to_wstring(index) + L"/" + std::to_wstring(listing.files.size()) +
                          L" " + file.name);
      }
      verdict.files.push_back(CheckFile(file, root, signedRelease));
    }
    console_.EndProgress();
    return verdict;
  }

  bool cancelled() const { return CancelRequested(); }
  bool ready() const { return !scratch_.Path().empty(); }

 private:
  // The pack at a URL fetched into the scratch folder, or the file in the
  // folder: its path, or empty with the problem.
  std::wstring Obtain(const std::wstring& url, const std::wstring& local, const wchar_t* suffix,
                      std::wstring* problem) {
    // A local pack is used where it lies and is not copied into the scratch folder. The caller
    // must therefore not delete the path it gets back in this case.
    if (!local.empty()) {
      if (!Exists(local)) {
        *problem = L"no pack at " + local;
        return std::wstring();
      }
      return local;
    }
    const std::wstring path = scratch_.Next(suffix);
    // FetchFile fills the problem on failure, and the empty path tells the caller to stop.
    return FetchFile(url, path, problem) ? path : std::wstring();
  }

  // The pack of a file's URL in a folder pack wrote: the longest end of the
  // URL's path that names a file below the folder.
  static std::wstring LocalPackOf(const std::wstring& url, const std::wstring& root) {
    // The query and the fragment go first, so that a slash inside them is not taken for part of
    // the path.
    std::wstring urlPath = url.substr(0, url.find_first_of(L"?#"));
    const std::size_t scheme = urlPath.find(L"://");
    // Starts three characters after the scheme's colon, past ://, so the slash found is the one
    // that ends the host. A URL without a scheme or without a path leaves urlPath empty.
    const std::size_t slash = scheme == std::wstring::npos ? std::wstring::npos : urlPath.find(L'/', scheme + 3);
    urlPath = slash == std::wstring::npos ? std::wstring() : urlPath.substr(slash + 1);
    for (wchar_t& c : urlPath) {
      if (c == L'/') c = L'\\';
    }
    std::wstring rest = urlPath;
    // Takes one leading folder off per turn, because the base URL may have folders that the output
    // lacks. With a URL path of dist/5/files/core/a.dll.pack it tries that, then
    // 5\files\core\a.dll.pack, then files\core\a.dll.pack, which is where pack put it.
    for (;;) {
      const std::wstring candidate = path::Join(root, rest);
      // An empty rest would name the root folder itself, which exists but is no pack.
      if (!rest.empty() && Exists(candidate)) return candidate;
      const std::size_t next = rest.find(L'\\');
      // Nothing matched, so the full path is returned and the caller's message shows where the
      // pack was looked for.
      if (next == std::wstring::npos) return path::Join(root, urlPath);
      rest.erase(0, next + 1);
    }
  }

  // Tests in a fixed order: URL, place, pack, decoding, size, checksum, content. The first failure
  // is recorded and the others are not tried, so verdict.problem holds one reason, or stays empty
  // for a good file.
  FileVerdict CheckFile(const NamedFile& file, const std::wstring& root, bool signedRelease) {
    FileVerdict verdict;
    verdict.file = file;
    verdict.from = root.empty() ? file.url : LocalPackOf(file.url, root);
    // Also asked for a folder that is checked locally, since the manifest carries this URL to the
    // machines that will fetch from it.
    const std::wstring urlTrouble = UrlProblem(file.url);
    if (!urlTrouble.empty()) {
      verdict.problem = L"its URL " + file.url + L": " + urlTrouble;
      return verdict;
    }
    // A path of ".." or a drive would read a file outside the folder that
    // is about to be published.
    if (!root.empty() && !engine::IsPlainPathUnder(verdict.from, root)) {
      verdict.problem = L"its URL " + file.url + L" names no file below " + root;
      return verdict;
    }
    // The problem text comes from Obtain, so an empty path needs no message of its own here.
    const std::wstring pack = Obtain(file.url, root.empty() ? std::wstring() : verdict.from, L".pack", &verdict.problem);
    if (pack.empty()) return verdict;
    DWORD ignored = 0;
    FileSize(pack, &verdict.packBytes, &ignored);
    const std::wstring decoded = scratch_.Next(L".file");
    // The claimed size is handed to the decoder; 0 stands for a manifest that names none.
    const HRESULT hr = DecodeFile(pack, decoded, file.hasSize ? file.size : 0);
    // The measuring runs only on a successful decode, since otherwise there is no complete file to
    // read.
    const bool read = SUCCEEDED(hr) && StreamSizeAndCrc(decoded, &verdict.size, &verdict.crc);
    if (!read) {
      // Told apart from the other failures because it speaks of this process and its memory, not
      // of the pack.
      verdict.problem = hr == E_OUTOFMEMORY
                            ? L"out of memory: the component's decoder cannot hold it in a 32-bit process"
                            : L"the pack does not decode with the component's decoder" +
                                  (file.hasSize ? L" to the " + std::to_wstring(file.size) + L" bytes of filesize"
                                                : std::wstring());
    } else if (file.hasSize && verdict.size != file.size) {
      verdict.problem = L"it decodes to " + std::to_wstring(verdict.size) + L" bytes, the manifest says " +
                        std::to_wstring(file.size);
    } else if (!file.crc.empty() && std::wstring(verdict.crc.begin(), verdict.crc.end()) != file.crc) {
      // The narrow text is widened character by character, which is exact for the ASCII digits of
      // a checksum. A manifest entry without a crc skips this comparison.
      verdict.problem = L"its CRC-32 is " + std::wstring(verdict.crc.begin(), verdict.crc.end()) +
                        L", the manifest says " + file.crc;
    } else {
      // Needs the decoded file, so it has to come before the delete below.
      verdict.problem = CheckContent(file, decoded, signedRelease);
    }
    ::DeleteFileW(decoded.c_str());
    // Only a fetched pack is a scratch copy. With a folder the path is the release's own file,
    // which must stay.
    if (root.empty()) ::DeleteFileW(pack.c_str());
    return verdict;
  }

  // The SHA-256 a signed manifest pins, and the version the manifest claims.
  static std::wstring CheckContent(const NamedFile& file, const std::wstring& decoded, bool signedRelease) {
    // The digest is taken if the manifest pins one, or if the release is signed, where a missing
    // pin is itself the fault. An unsigned manifest without a pin goes straight on to the version.
    if (!file.sha256.empty() || signedRelease) {
      std::vector<std::uint8_t> digest;
      if (FAILED(release_signature::FileSha256(decoded, &digest))) return L"its SHA-256 cannot be taken";
      const std::wstring sha = release_signature::ToHex(digest);
      if (file.sha256.empty()) {
        return L"the signed manifest pins no SHA-256 for it: a component built for signed releases refuses it";
      }
      if (sha != file.sha256) return L"its SHA-256 is " + sha + L", the signed manifest pins " + file.sha256;
    }
    // Without a claimed version there is nothing to compare, and entries of kind kDifference are
    // not tested for one. Both count as good at this point.
    if (file.version.empty() || file.kind == NamedKind::kDifference) return std::wstring();
    const std::uint64_t claimed = ParseVersion(file.version);
    std::uint64_t found = 0;
    std::wstring where = L"version resource";
    if (file.kind == NamedKind::kLibrary) {
      where = L"library header";
      // For a library an unreadable header is a fault of its own. The other kinds have no such
      // step: the number that ReadFileVersion returns is compared as it is.
      if (!ReadLibraryHeaderVersion(decoded, &found)) return L"it has no valid HLRZ header, so no version";
    } else {
      found = ReadFileVersion(decoded);
    }
    // The parsed numbers are compared, not the texts, so two spellings that parse to the same
    // version do not count as a difference.
    if (found != claimed) {
      return L"its " + where + L" says " + FormatVersion(found) + L", the manifest says " + file.version;
    }
    return std::wstring();
  }

  const ReleaseArguments& arguments_;
  Console& console_;
  ScratchFolder scratch_;
};

std::wstring FileLabel(const FileVerdict& v) {
  return NamedKindName(v.file.kind) + L" " + v.file.module + L"/" + v.file.name;
}

void PrintText(const ManifestVerdict& m, Console& console) {
  console.Line(L"manifest " + m.from);
  // Left out for a pack that did not decode, where the counts of files and modules would be zeros
  // without meaning.
  if (m.fetched && m.decodedBytes > 0) {
    console.Line(L"  decodes to " + std::to_wstring(m.decodedBytes) + L" bytes: " +
                 std::to_wstring(m.files.size()) + L" files in " + std::to_wstring(m.modules) + L" modules, " +
                 (m.signature.hasSerial ? L"release serial " + std::to_wstring(m.signature.serial)
                                        : std::wstring(L"no release serial")));
  }
  if (m.fetched) {
    const SignatureFacts& s = m.signature;
    std::wstring line = L"  signature: ";
    // The order of the tests matters: verifies says something only when a signature is present and
    // a valid key was there to check it. Each earlier branch rules out one case where it does not.
    if (!s.present) {
      line += L"none";
    } else if (s.keySource.empty()) {
      line += L"present, not checked: this orbil-release has no release key (give --key)";
    } else if (!s.keyValid) {
      line += L"present; the key is not 128 hexadecimal digits";
    } else {
      line += (s.verifies ? L"verifies with " : L"does NOT verify with ") + s.keySource + L" " + s.fingerprint +
              L"... for " + s.signedPath;
    }
    console.Line(line);
  }
  for (const std::wstring& problem : m.problems) console.Line(L"FAULT  manifest: " + problem);
  for (const FileVerdict& v : m.files) {
    if (v.problem.empty()) {
      // The size and the checksum are the measured ones, while the version is the manifest's
      // claim, which CheckContent has compared where it applies.
      console.Line(L"ok     " + FileLabel(v) + (v.file.version.empty() ? L"" : L" " + v.file.version) + L": " +
                   std::to_wstring(v.size) + L" bytes, crc " + std::wstring(v.crc.begin(), v.crc.end()) + L" (" +
                   std::to_wstring(v.packBytes) + L"-byte pack " + v.from + L")");
    } else {
      console.Line(L"FAULT  " + FileLabel(v) + L": " + v.problem + L" (" + v.from + L")");
    }
  }
}

JsonValue ToJson(const ManifestVerdict& m) {
  JsonValue files = JsonValue::Array();
  for (const FileVerdict& v : m.files) {
    JsonValue file = JsonValue::Object();
    // size, crc and sha256 are the manifest's claims and packBytes is measured. For a file at
    // fault the values actually found appear only in the text of problem.
    file.Set(L"kind", JsonValue::String(NamedKindName(v.file.kind)))
        .Set(L"module", JsonValue::String(v.file.module))
        .Set(L"name", JsonValue::String(v.file.name))
        .Set(L"url", JsonValue::String(v.file.url))
        .Set(L"from", JsonValue::String(v.from))
        .Set(L"version", StringOrNull(v.file.version))
        .Set(L"size", v.file.hasSize ? JsonValue::Number(v.file.size) : JsonValue::Null())
        .Set(L"crc", StringOrNull(v.file.crc))
        .Set(L"sha256", StringOrNull(v.file.sha256))
        .Set(L"packBytes", JsonValue::Number(static_cast<std::int64_t>(v.packBytes)))
        .Set(L"ok", JsonValue::Bool(v.problem.empty()))
        .Set(L"problem", StringOrNull(v.problem));
    files.Push(std::move(file));
  }
  JsonValue problems = JsonValue::Array();
  for (const std::wstring& problem : m.problems) problems.Push(JsonValue::String(problem));
  const SignatureFacts& s = m.signature;
  JsonValue signature = JsonValue::Object();
  // verifies becomes null, not false, when there was no signature or no valid key. A reader can so
  // tell not checked from checked and failed.
  signature.Set(L"present", JsonValue::Bool(s.present))
      .Set(L"key", s.keySource.empty() ? JsonValue::Null() : JsonValue::String(s.keySource))
      .Set(L"fingerprint", StringOrNull(s.fingerprint))
      .Set(L"signedPath", StringOrNull(s.signedPath))
      .Set(L"verifies", s.present && s.keyValid ? JsonValue::Bool(s.verifies) : JsonValue::Null());
  JsonValue manifest = JsonValue::Object();
  // problem holds the first entry of problems or null, while faults also counts the files at
  // fault. An empty problems list therefore does not mean that the manifest's files are good.
  manifest.Set(L"from", JsonValue::String(m.from))
      .Set(L"decodedBytes", m.decodedBytes > 0 ? JsonValue::Number(static_cast<std::int64_t>(m.decodedBytes))
                                               : JsonValue::Null())
      .Set(L"serial", s.hasSerial ? JsonValue::Number(s.serial) : JsonValue::Null())
      .Set(L"modules", JsonValue::Number(static_cast<std::int64_t>(m.modules)))
      .Set(L"signature", std::move(signature))
      .Set(L"problem", m.problems.empty() ? JsonValue::Null() : JsonValue::String(m.problems.front()))
      .Set(L"problems", std::move(problems))
      .Set(L"files", std::move(files))
      .Set(L"faults", JsonValue::Number(static_cast<std::int64_t>(FaultsOf(m))));
  return manifest;
}

// The manifest packs of a folder that pack wrote: OUT\orbil\*.pack.
std::vector<std::wstring> ManifestPacksIn(const std::wstring& out) {
  std::vector<std::wstring> packs;
  // Unlike FindManifestName, this accepts several manifests in one folder. They are checked and
  // reported in this fixed order.
  for (const wchar_t* name : {L"msg.pack", L"quick.pack", L"slow.pack"}) {
    const std::wstring pack = path::Join(path::Join(out, L"orbil"), name);
    if (Exists(pack)) packs.push_back(pack);
  }
  return packs;
}

}  // namespace

int RunVerifyCommand(const ReleaseArguments& arguments, Console& console) {
  const auto refuse = [&console](const Problem& problem) {
    console.Error(L"orbil-release: " + problem.Line());
    return kExitRefused;
  };
  const bool fromUrl = IsUrl(arguments.target);
  std::vector<std::wstring> manifests;
  // An empty root is the sign for a URL target all through Verifier, so it must stay empty in that
  // case.
  const std::wstring root = fromUrl ? std::wstring() : FullPath(arguments.target);
  if (fromUrl) {
    manifests.push_back(arguments.target);
  } else {
    if (!IsFolder(root)) return refuse(Problem{root, L"neither a URL nor a folder that orbil-release pack wrote"});
    manifests = ManifestPacksIn(root);
    if (manifests.empty()) return refuse(Problem{root, L"holds no orbil\\msg.pack, quick.pack or slow.pack"});
  }
  if (FAILED(BindDecompressor())) {
    return refuse(Problem{L"zlib1.dll", L"cannot be loaded from orbil-release.exe's folder"});
  }
  Verifier verifier(arguments, console);
  // Asked before the first Verify, because even a folder target needs scratch space for the
  // decoded files.
  if (!verifier.ready()) return refuse(Problem{L"verify", L"no temporary folder to fetch into"});

  std::vector<ManifestVerdict> verdicts;
  std::size_t files = 0;
  std::size_t faults = 0;
  for (const std::wstring& manifest : manifests) {
    // A signature is made for the path a pack is served at, not for where it lies on disk. For a
    // folder the default is /orbil/ and the file name, the same path that RunResignCommand signs
    // by default.
    std::wstring served = manifest;
    if (!fromUrl) {
      served = !arguments.manifestUrl.empty() ? arguments.manifestUrl
                                              : L"/orbil/" + path::FileNamePart(manifest);
    }
    verdicts.push_back(verifier.Verify(manifest, root, release_signature::SignedPathOf(served)));
    files += verdicts.back().files.size();
    faults += FaultsOf(verdicts.back());
    // Text is printed as each manifest is finished. JSON is held back until the end, since it has
    // to be one document.
    if (!arguments.json) PrintText(verdicts.back(), console);
  }
  // Comes before the summary: a cancelled run has checked only part of the files and could
  // otherwise report zero faults.
  if (verifier.cancelled()) return refuse(Problem{arguments.target, L"cancelled; not every file was checked"});
  const std::wstring summary =
      std::to_wstring(files) + (files == 1 ? L" file, " : L" files, ") + std::to_wstring(faults) +
      (faults == 1 ? L" fault" : L" faults") +
      (faults == 0 ? L": every file is as the manifest names it" : L": do not announce this release");
  if (arguments.json) {
    JsonValue list = JsonValue::Array();
    for (const ManifestVerdict& verdict : verdicts) list.Push(ToJson(verdict));
    JsonValue document = JsonValue::Object();
    document.Set(L"target", JsonValue::String(arguments.target))
        .Set(L"manifests", std::move(list))
        .Set(L"files", JsonValue::Number(static_cast<std::int64_t>(files)))
        .Set(L"faults", JsonValue::Number(static_cast<std::int64_t>(faults)))
        .Set(L"ok", JsonValue::Bool(faults == 0));
    console.Line(document.Text());
  } else {
    console.Line(L"summary: " + summary);
  }
  // One fault anywhere gives kExitRefused, in both output forms, so a calling script can stop on
  // the exit code alone.
  return faults == 0 ? kExitDone : kExitRefused;
}

}  // namespace release
