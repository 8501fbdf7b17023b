#include "engine/program_trust.h"

#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "foundation/trust/publisher_verify.h"

namespace engine {
namespace {

// What the loader, the shell, the script hosts and the installer take as
// code. Upper case, as CanonicalTargetName gives names.
constexpr const wchar_t* kExecutableTypes[] = {
    // images the loader maps
    L".EXE", L".DLL", L".SYS", L".OCX", L".SCR", L".CPL", L".COM", L".DRV", L".EFI", L".AX", L".ACM", L".TSP",
    L".IME",
    // packages the installer runs
    L".MSI", L".MSP", L".MST",
    // scripts and what the shell starts
    L".PS1", L".PSM1", L".BAT", L".CMD", L".VBS", L".VBE", L".JS", L".JSE", L".WSF", L".WSH", L".HTA", L".PIF"};

std::wstring WithoutTrailingDotsAndBlanks(std::wstring name) {
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  return name;
}

// The long name of the file at path, when one is there.
bool LongNameOf(const std::wstring& path, std::wstring* name) {
  const DWORD needed = ::GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return false;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetLongPathNameW(path.c_str(), &full[0], needed);
  if (length == 0 || length >= needed) return false;
  full.resize(length);
  *name = path::FileNamePart(full);
  return !name->empty();
}

}  // namespace

std::wstring CanonicalTargetName(const manifest::FileEntry& entry) {
  std::wstring name = WithoutTrailingDotsAndBlanks(entry.targetName);
  std::wstring longName;
  if (!name.empty() && LongNameOf(path::Join(entry.path, name), &longName)) name = longName;
  return text::UpperAsFileSystem(name);
}

bool IsExecutableName(const std::wstring& canonicalName) {
  for (const wchar_t* type : kExecutableTypes) {
    const std::wstring tail = type;
    const std::size_t size = canonicalName.size();
    if (size >= tail.size() && canonicalName.compare(size - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

bool NeedsTrustedSigner(const manifest::FileEntry& entry) {
  if (!settings::RequireSignedPrograms()) return false;
  // An update pack is the host's to fetch and install; every other kind
  // lands in a folder of the product.
  if (entry.kind == manifest::kFileUpdatePack) return false;
  return IsExecutableName(CanonicalTargetName(entry));
}

HRESULT CheckDownloadedProgram(const manifest::FileEntry& entry, const std::wstring& downloadedPath) {
  if (!NeedsTrustedSigner(entry)) return S_OK;
  if (VerifyPublisher(downloadedPath.c_str()) == 0) return S_OK;
  const bool library = entry.kind == manifest::kFileFullLibrary || entry.kind == manifest::kFileLibraryDiff;
  GetLog()->WriteLog(library ? L"GetDownloadFile: %s is not signed by a trusted publisher"
                             : L"DownloadBinFiles: %s is not signed by a trusted publisher",
                     downloadedPath.c_str());
  return result::kProgramNotTrusted;
}

}  // namespace engine
