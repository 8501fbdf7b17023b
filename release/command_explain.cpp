// orbil-release explain MANIFEST [--app-folder FOLDER]: the component's own
// walk over the manifest, as a dry run for one installation.

#include <windows.h>

#include "engine/update_run.h"
#include "foundation/files/path_string.h"
#include "manifest/manifest.h"
#include "manifest/parse_result.h"
#include "manifest/walk_observer.h"
#include "product/product_folders.h"
#include "release/commands.h"
#include "release/explain_expiry.h"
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
  std::string bytes;
  DWORD error = 0;
  if (!ReadWholeFile(path, &bytes, &error) || bytes.size() < 2) return false;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  return first == 0x78 && ((first << 8) | second) % 31 == 0;
}

// A decoded copy of a pack in the user's temporary folder, removed at the end.
class DecodedPack {
 public:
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
    if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"orx", 0, name) == 0) {
      *problem = Problem{pack, L"no temporary file to decode the pack into: " + SystemErrorText(::GetLastError())};
      return false;
    }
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

}  // namespace

int RunExplainCommand(const ReleaseArguments& arguments, Console& console) {
  const auto refuse = [&console](const Problem& problem) {
    console.Error(L"orbil-release: " + problem.Line());
    return kExitRefused;
  };
  const std::wstring manifestPath = FullPath(arguments.manifest);
  const DWORD attributes = ::GetFileAttributesW(manifestPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return refuse(Problem{manifestPath, L"no such file"});
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return refuse(Problem{manifestPath, L"is a folder, not a manifest"});
  std::string probe;
  DWORD error = 0;
  if (!ReadWholeFile(manifestPath, &probe, &error)) {
    return refuse(Problem{manifestPath, L"cannot read the manifest: " + SystemErrorText(error)});
  }

  const std::wstring appFolder = FullPath(arguments.appFolder.empty() ? folders::HostFolder() : arguments.appFolder);
  if (!IsFolder(appFolder)) return refuse(Problem{appFolder, L"no such folder (--app-folder names the program folder)"});

  // Decoding binds zlib1.dll from this tool's folder: before the folders
  // answer for the installation.
  DecodedPack decoded;
  std::wstring walked = manifestPath;
  const bool isPack = LooksLikePack(manifestPath);
  if (isPack) {
    Problem problem;
    if (!decoded.Decode(manifestPath, &problem)) return refuse(problem);
    walked = decoded.Path();
  }

  manifest::Manifest loaded;
  if (loaded.Load(walked.c_str()) < 0) return refuse(Problem{manifestPath, L"the component cannot load it as INI"});
  if (!loaded.HasSection(L"main")) {
    return refuse(Problem{manifestPath, L"not a manifest: it has no [main] section"});
  }

  const std::vector<std::wstring> signature = SignatureLines(manifestPath, isPack, loaded, arguments);
  folders::InspectInstallation(appFolder);
  console.Line(L"manifest " + manifestPath);
  for (const std::wstring& line : signature) console.Line(line);
  for (const std::wstring& line : ExpiryLines(loaded)) console.Line(line);
  console.Line(L"installation " + appFolder + L" (%apppath%; its Lib folder " + folders::LibFolder() + L")");
  for (const std::wstring& line : RestartLines(appFolder)) console.Line(line);
  ExplainPrinter printer(console);
  manifest::ParseResult result;
  {
    manifest::ScopedWalkObserver watch(printer);
    // The run's own intake: a manifest that stops short gives nothing.
    engine::TakeManifest(loaded, result);
  }
  printer.PrintResult(result);
  return kExitDone;
}

}  // namespace release
