// orbil-release explain MANIFEST [--app-folder FOLDER]: the component's own
// walk over the manifest, as a dry run for one installation.

#include <windows.h>

#include "engine/update_run.h"
#include "foundation/files/path_string.h"
#include "manifest/manifest.h"
#include "manifest/parse_result.h"
#include "manifest/walk_observer.h"
#include "product/machine_policies.h"
#include "product/product_folders.h"
#include "release/commands.h"
#include "release/explain_expiry.h"
#include "release/explain_facts.h"
#include "release/explain_json.h"
#include "release/explain_policies.h"
#include "release/explain_printer.h"
#include "release/explain_restart.h"
#include "release/explain_signature.h"
#include "release/file_io.h"
#include "release/staging_folder.h"
#include "transfer/pack_decoder.h"

namespace release {
namespace {

// A pack is one zlib stream; its first byte is 0x78 for every stream zlib
// writes. An INI text never starts that way.
bool LooksLikePack(const std::wstring& path) {
  // A file that cannot be read, or has fewer than two bytes, counts as no pack; the read error is
  // dropped here, so the caller has to report it itself.
  std::string bytes;
  DWORD error = 0;
  if (!ReadWholeFile(path, &bytes, &error) || bytes.size() < 2) return false;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  // The zlib header rule: the first two bytes, read as one big-endian number, are a multiple of
  // 31. Bytes 78 9C give 30876 = 31 * 996 and pass; a text starting with "xy" (78 79) gives 30841,
  // which leaves 27, and is not taken for a pack.
  return first == 0x78 && ((first << 8) | second) % 31 == 0;
}

// A decoded copy of a pack in the user's temporary folder, removed at the end.
class DecodedPack {
 public:
  // The path is empty until a temporary file exists, so an object that never decoded anything
  // deletes nothing.
  ~DecodedPack() {
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  bool Decode(const std::wstring& pack, Problem* problem) {
    if (FAILED(BindDecompressor())) {
      *problem = Problem{L"zlib1.dll", L"cannot be loaded from orbil-release.exe's folder"};
      return false;
    }
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    // With 0 as its number, GetTempFileNameW picks an unused name and creates the file at once, so
    // from here on there is something to remove.
    if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"orx", 0, name) == 0) {
      *problem = Problem{pack, L"no temporary file to decode the pack into: " + SystemErrorText(::GetLastError())};
      return false;
    }
    // Kept before decoding, not after: when the decoder fails, the destructor still finds the file
    // and removes it.
    path_ = name;
    // Within the limits the component decodes a manifest pack in.
    const HRESULT decoded = DecodeFile(pack, path_, PackLimits::ForManifest());
    if (FAILED(decoded)) {
      *problem = Problem{pack, L"the component's decoder cannot decode the pack"};
      return false;
    }
    return true;
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// What precedes the walk in explain's JSON.
JsonValue Lines(const std::vector<std::wstring>& lines) {
  JsonValue array = JsonValue::Array();
  for (const std::wstring& line : lines) array.Push(JsonValue::String(line));
  return array;
}

// Call it only after InspectInstallation, since the Lib folder it reports has to be that of the
// installation being explained. The policies and restart lines are gathered here too, at the
// moment of the call.
JsonValue ExplainHead(const std::wstring& manifestPath, const std::wstring& appFolder, const SignatureFacts& signature,
                      const SerialVerdict& serial, manifest::Manifest& loaded) {
  JsonValue signatureJson = JsonValue::Object();
  // "verifies" is null when there is no signature or no valid key to check it with, so false is
  // left to mean that a check was possible and did not succeed.
  signatureJson.Set(L"present", JsonValue::Bool(signature.present))
      .Set(L"file", JsonValue::String(signature.signature))
      .Set(L"key", StringOrNull(signature.keySource))
      .Set(L"fingerprint", StringOrNull(signature.fingerprint))
      .Set(L"signedPath", JsonValue::String(signature.signedPath))
      .Set(L"verifies", signature.present && signature.keyValid ? JsonValue::Bool(signature.verifies)
                                                                  : JsonValue::Null());
  JsonValue serialJson = JsonValue::Object();
  // "lower" and "refused" are separate facts: serial 3 against an accepted 5 is lower, but it is
  // refused only where serials are enforced. A manifest without a serial shows null rather than 0.
  serialJson.Set(L"manifestName", JsonValue::String(serial.manifestName))
      .Set(L"serial", serial.hasSerial ? JsonValue::Number(serial.serial) : JsonValue::Null())
      .Set(L"accepted", JsonValue::Number(serial.accepted))
      .Set(L"lower", JsonValue::Bool(serial.lower))
      .Set(L"refused", JsonValue::Bool(serial.lower && serial.enforced));
  JsonValue head = JsonValue::Object();
  head.Set(L"manifest", JsonValue::String(manifestPath))
      .Set(L"installation", JsonValue::String(appFolder))
      .Set(L"libFolder", JsonValue::String(folders::LibFolder()))
      .Set(L"signature", std::move(signatureJson))
      .Set(L"serial", std::move(serialJson))
      .Set(L"expiry", Lines(ExpiryLines(loaded)))
      .Set(L"policies", PoliciesInForceJson())
      .Set(L"restart", Lines(RestartLines(appFolder)));
  return head;
}

}  // namespace

// Problems with the input end in kExitRefused through the lambda below. A release that the machine
// would refuse for its serial is still a successful explanation and ends in kExitDone.
int RunExplainCommand(const ReleaseArguments& arguments, Console& console) {
  const auto refuse = [&console](const Problem& problem) {
    console.Error(L"orbil-release: " + problem.Line());
    return kExitRefused;
  };
  const std::wstring manifestPath = FullPath(arguments.manifest);
  const DWORD attributes = ::GetFileAttributesW(manifestPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return refuse(Problem{manifestPath, L"no such file"});
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse(Problem{manifestPath, L"is a folder, not a manifest"});
  // The bytes read here are not used; the read is made for its error text, because LooksLikePack
  // would silently treat an unreadable file as plain INI.
  std::string probe;
  DWORD error = 0;
  if (!ReadWholeFile(manifestPath, &probe, &error)) {
    return refuse(Problem{manifestPath, L"cannot read the manifest: " + SystemErrorText(error)});
  }

  // Without --app-folder the host folder is the installation. It is settled before
  // InspectInstallation is given the result.
  const std::wstring appFolder = FullPath(arguments.appFolder.empty() ? folders::HostFolder() : arguments.appFolder);
  if (!IsFolder(appFolder)) return refuse(Problem{appFolder, L"no such folder (--app-folder names the program folder)"});

  // Decoding binds zlib1.dll from this tool's folder: before the folders
  // answer for the installation.
  DecodedPack decoded;
  // Only the loading uses this path. Messages, the signature and the serial keep manifestPath, the
  // file the user named, as the temporary copy's name would mean nothing to them.
  std::wstring walked = manifestPath;
  const bool isPack = LooksLikePack(manifestPath);
  if (isPack) {
    Problem problem;
    if (!decoded.Decode(manifestPath, &problem)) return refuse(problem);
    walked = decoded.Path();
  }

  manifest::Manifest loaded;
  // Loads the decoded copy for a pack, the file itself otherwise. The decoded object lives until
  // the function returns, so the copy is there for the whole walk.
  if (loaded.Load(walked.c_str()) < 0) return refuse(Problem{manifestPath, L"the component cannot load it as INI"});
  if (!loaded.HasSection(L"main")) {
    return refuse(Problem{manifestPath, L"not a manifest: it has no [main] section"});
  }

  const SignatureFacts signature = ExplainSignature(manifestPath, isPack, loaded, arguments);
  const SerialVerdict serial = JudgeSerial(manifestPath, loaded, arguments);
  // A release this machine refuses for its serial gives a run nothing.
  const bool refused = serial.lower && serial.enforced;
  // From here the folder functions answer for appFolder. Everything below that asks for them, the
  // walk included, depends on this call having been made.
  folders::InspectInstallation(appFolder);
  // The ring every rollout() of the walk meets, read once as a run reads it.
  policy::TakeRolloutRing(policy::ReadMachinePolicies().rolloutRing);
  manifest::ParseResult result;
  if (arguments.json) {
    ExplainJson json;
    if (!refused) {
      // The observer is attached for this block alone, so it sees this walk and nothing after it.
      // When the serial refuses the release, result stays as constructed and the document is still
      // written, with its head telling why.
      manifest::ScopedWalkObserver watch(json);
      engine::TakeManifest(loaded, result);
    }
    // The head is built after the walk here, while the text output below prints the same facts
    // before it.
    console.Line(json.Document(ExplainHead(manifestPath, appFolder, signature, serial, loaded), result).Text());
    return kExitDone;
  }
  console.Line(L"manifest " + manifestPath);
  for (const std::wstring& line : SignatureLines(signature)) console.Line(line);
  // An empty line text means there is nothing to say about the serial; printing it would leave a
  // blank line.
  if (!SerialLine(serial).empty()) console.Line(SerialLine(serial));
  for (const std::wstring& line : ExpiryLines(loaded)) console.Line(line);
  console.Line(L"installation " + appFolder + L" (%apppath%; its Lib folder " + folders::LibFolder() + L")");
  PrintPoliciesInForce(console);
  for (const std::wstring& line : RestartLines(appFolder)) console.Line(line);
  // Declared outside the branch because PrintResult runs on both paths; after a refused serial it
  // gets a result that no walk has filled.
  ExplainPrinter printer(console);
  if (refused) {
    console.Line(L"the walk is not made: an update run stops at the serial, before any file");
  } else {
    manifest::ScopedWalkObserver watch(printer);
    // The run's own intake: a manifest that stops short gives nothing.
    engine::TakeManifest(loaded, result);
  }
  printer.PrintResult(result);
  return kExitDone;
}

}  // namespace release
