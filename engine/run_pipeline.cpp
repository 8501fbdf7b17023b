// One update run: the manifest pack fetched and walked, then the library
// stage and the program stage, and the run's end reported.

#include "engine/update_run.h"
#include "foundation/path_string.h"
#include "foundation/result.h"
#include "manifest/manifest_parse.h"
#include "transfer/download_operations.h"
#include "transfer/web_file.h"

namespace engine {
namespace {

HRESULT FetchAndParseManifest(UpdRunContext& run) {
  const std::wstring manifestPath = path::Join(run.downloadFolder, run.manifestName);
  CZrUpdWebFile file(manifestPath);
  const HRESULT hr = transfer::DownloadPackToFile(&run.failedUrl, run.manifestUrl.c_str(), &file, 0, run.stopSource,
                                                  &run.requestThread);
  file.Close();
  if (FAILED(hr)) return hr;
  // The walk goes on whatever the host answers here: it can still stop the
  // run at the library stage's first report.
  ReportStatus(run, enumUpdStatusParseIni, 5);
  manifest::ParseManifest(manifestPath, run.updateInfo);
  return S_OK;
}

}  // namespace

int ReportStatus(UpdRunContext& run, DWORD status, DWORD progress) {
  run.status = static_cast<LONG>(status);
  return run.callback != nullptr ? run.callback->OnUpdateStatus(status, progress) : 1;
}

HRESULT RunUpdate(UpdRunContext& run) {
  if (!ReportStatus(run, enumUpdStatusDownloadIni, 0)) return result::kCancelled;
  HRESULT hr = FetchAndParseManifest(run);
  if (SUCCEEDED(hr)) hr = UpdateLib(run);
  if (SUCCEEDED(hr)) hr = UpdateBin(run);
  if (SUCCEEDED(hr)) {
    if (run.updateInfo.libFiles.Empty() && run.updateInfo.binFiles.Empty()) {
      ReportStatus(run, enumUpdStatusNoUpdate, 99);
    }
    ReportStatus(run, enumUpdStatusFinished, 100);
    return hr;
  }
  if (hr != result::kCancelled && run.callback != nullptr) {
    run.callback->OnUpdateError(static_cast<DWORD>(run.status), hr, run.failedUrl.c_str());
  }
  return hr;
}

}  // namespace engine
