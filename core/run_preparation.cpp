/*
 * Settles a run's download folder and fills its context. PrepareRun checks its arguments first,
 * then obtains the folder, and sets the remaining fields only once both have succeeded.
 */
#include "core/run_preparation.h"

#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "product/work_folder.h"

namespace {

bool Missing(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

}  // namespace

HRESULT RunDownloadFolder(IStdUpdateCallback* callback, std::wstring* folder) {
  std::wstring work;
  const HRESULT hr = folders::WorkFolder(&work);
  // On failure *folder is left as it was, and the refusal is reported here, so callers just return
  // the result.
  if (FAILED(hr)) {
    if (callback != nullptr) callback->OnUpdateError(enumUpdStatusDownloadIni, hr, work.c_str());
    return hr;
  }
  *folder = path::Join(path::Join(work, L"ORBIL"), L"update");
  folders::CreateFolderTree(*folder);
  return S_OK;
}

HRESULT PrepareRun(UpdRunContext& run, const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                   IActionCallback* actionCallback, const transfer::IStopSource* stopSource) {
  if (Missing(url) || Missing(manifestName)) return E_INVALIDARG;
  // The callback is passed directly because run.callback is not set until the folder is known.
  const HRESULT hr = RunDownloadFolder(callback, &run.downloadFolder);
  if (FAILED(hr)) return hr;
  run.manifestUrl = url;
  run.manifestName = manifestName;
  run.actionCallback = actionCallback;
  run.callback = callback;
  run.stopSource = stopSource;
  return S_OK;
}
