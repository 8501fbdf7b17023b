#include "core/message_check.h"

#include "core/check_urls.h"
#include "core/com_object.h"
#include "core/run_preparation.h"
#include "core/policies_in_force.h"
#include "core/upd_utility.h"
#include "core/verified_message.h"
#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "product/release_serials.h"
#include "product/work_folder.h"
#include "transfer/pack_decoder.h"
#include "transfer/signed_pack.h"
#include "transfer/web_file.h"

namespace {

// The message pack of a signed release: its signature is checked before it
// is decoded, then its validity period and its serial against the highest
// accepted. A message manifest that fails any is not left for the host to
// run.
HRESULT DownloadSignedMessage(const std::wstring& url, const std::wstring& target,
                              const transfer::IStopSource* stop) {
  BindDecompressor();  // a failure shows as the decode's own result
  CZrUpdWebFile file(target);
  std::string bytes;
  HRESULT hr = transfer::DownloadManifestPack(nullptr, url.c_str(), &file, &bytes, stop);
  file.Close();
  if (SUCCEEDED(hr)) {
    ZRIni::Document manifest;
    hr = manifest.LoadFileBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) >= 0
             ? release_serial::AcceptSignedRelease(ManifestName(UpdCheck::Message), manifest)
             : result::kSignatureInvalid;
    if (FAILED(hr)) {
      GetLog()->WriteLog(L"MessageCheck: %s refused, hr = %x", url.c_str(), hr);
      ::DeleteFileW(target.c_str());
    }
  }
  if (SUCCEEDED(hr)) {
    RememberVerifiedMessage(target, bytes);
  } else {
    ForgetVerifiedMessage();
  }
  return hr;
}

}  // namespace

std::wstring MessageManifestPath() {
  std::wstring folder;
  if (folders::WorkFolderIsProtected()) {
    // The host runs it later, perhaps much later: it waits where the user
    // cannot change it meanwhile.
    if (FAILED(RunDownloadFolder(nullptr, &folder))) return std::wstring();
  } else {
    folder = path::Join(folders::LogFolder(), L"update");
    folders::CreateFolderTree(folder);
  }
  return path::Join(folder, ManifestName(UpdCheck::Message));
}

HRESULT MessageCheck(IUpdThreadOwner& owner) {
  // The download runs through a utility object of its own, as a host's
  // would, but one that Stop ends at once like the update runs' downloads.
  handles::UniqueRef<IUpdUtility> utility(com::CreateWithFirstReference<CUpdUtility>());
  if (utility) static_cast<CUpdUtility*>(utility.get())->SetStopSource(owner.StopSourceSide());
  std::wstring target;
  HRESULT hr = E_OUTOFMEMORY;
  if (utility) {
    // Running out of memory while composing the URL or the target still
    // ends the check with a report to the host, not in silence.
    hr = result::Guard([&] {
      const std::wstring url = CheckUrl(UpdCheck::Message, TakeMachinePolicies());
      target = MessageManifestPath();
      if (target.empty()) return result::kWorkFolderRefused;
      if (transfer::SignedReleases()) return DownloadSignedMessage(url, target, owner.StopSourceSide());
      return utility->UtilityDownload(url.c_str(), target.c_str(), 1, nullptr, nullptr);
    });
  }
  // Read now, not before the download: the host may have changed its sinks
  // in the meantime.
  if (IOrbilMessageSink* sink = owner.MessageSink()) sink->OnMessageManifest(target.empty() ? nullptr : target.c_str(), hr);
  return hr;
}
