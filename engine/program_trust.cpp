#include "engine/program_trust.h"

#include "foundation/base/ascii.h"
#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/files/log_file.h"
#include "foundation/trust/publisher_verify.h"

namespace engine {
namespace {

bool EndsWithNoCase(const std::wstring& name, const wchar_t* suffix) {
  const std::wstring tail = suffix;
  return name.size() >= tail.size() && ascii::EqualsNoCase(name.substr(name.size() - tail.size()), tail);
}

}  // namespace

bool NeedsTrustedSigner(const manifest::FileEntry& entry) {
  if (!settings::RequireSignedPrograms()) return false;
  if (entry.kind != manifest::kFileProgram && entry.kind != manifest::kFileHotfix) return false;
  for (const wchar_t* suffix : {L".exe", L".dll", L".sys"}) {
    if (EndsWithNoCase(entry.targetName, suffix)) return true;
  }
  return false;
}

HRESULT CheckDownloadedProgram(const manifest::FileEntry& entry, const std::wstring& downloadedPath) {
  if (!NeedsTrustedSigner(entry)) return S_OK;
  if (VerifyPublisher(downloadedPath.c_str()) == 0) return S_OK;
  GetLog()->WriteLog(L"DownloadBinFiles: %s is not signed by a trusted publisher", downloadedPath.c_str());
  return result::kProgramNotTrusted;
}

}  // namespace engine
