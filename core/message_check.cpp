#include "core/message_check.h"

#include "core/check_urls.h"
#include "core/com_object.h"
#include "core/upd_utility.h"
#include "foundation/handles.h"
#include "foundation/path_string.h"
#include "foundation/result.h"
#include "product/product_folders.h"

std::wstring MessageManifestPath() {
  const std::wstring folder = path::Join(folders::LogFolder(), L"update");
  folders::CreateFolderTree(folder);
  return path::Join(folder, ManifestName(UpdCheck::Message));
}

HRESULT MessageCheck(IUpdThreadOwner& owner) {
  // The download runs through a utility object of its own, as a host's would.
  handles::UniqueRef<IUpdUtility> utility(com::CreateWithFirstReference<CUpdUtility>());
  std::wstring target;
  HRESULT hr = E_OUTOFMEMORY;
  if (utility) {
    // Running out of memory while composing the URL or the target still
    // ends the check with a report to the host, not in silence.
    hr = result::Guard([&] {
      const std::wstring url = CheckUrl(UpdCheck::Message);
      target = MessageManifestPath();
      return utility->UtilityDownload(url.c_str(), target.c_str(), 1, nullptr, nullptr);
    });
  }
  // Read now, not before the download: the host may have changed its sinks
  // in the meantime.
  if (IOrbilMessageSink* sink = owner.MessageSink()) sink->OnMessageManifest(target.empty() ? nullptr : target.c_str(), hr);
  return hr;
}
