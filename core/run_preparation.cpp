#include "core/run_preparation.h"

#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace {

bool Missing(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

}  // namespace

std::wstring RunDownloadFolder() {
  const std::wstring folder = path::Join(path::Join(folders::TempFolder(), L"ORBIL"), L"update");
  folders::CreateFolderTree(folder);
  return folder;
}

HRESULT PrepareRun(UpdRunContext& run, const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                   IActionCallback* actionCallback, const transfer::IStopSource* stopSource) {
  if (Missing(url) || Missing(manifestName)) return E_INVALIDARG;
  run.downloadFolder = RunDownloadFolder();
  run.manifestUrl = url;
  run.manifestName = manifestName;
  run.actionCallback = actionCallback;
  run.callback = callback;
  run.stopSource = stopSource;
  return S_OK;
}
