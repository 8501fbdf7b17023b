#include "core/host_runs.h"

#include "core/run_preparation.h"
#include "engine/update_run.h"
#include "foundation/result.h"
#include "manifest/manifest.h"
#include "manifest/manifest_parse.h"

HRESULT RunManifestFromUrl(const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                           IActionCallback* actionCallback, const transfer::IStopSource* stopSource) {
  UpdRunContext run;
  const HRESULT prepared = PrepareRun(run, url, manifestName, callback, actionCallback, stopSource);
  if (FAILED(prepared)) return prepared;
  const HRESULT hr = engine::RunUpdate(run);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RunMessageManifestFile(const wchar_t* path, IStdUpdateCallback* callback, IActionCallback* actionCallback,
                               const transfer::IStopSource* stopSource) {
  UpdRunContext run;
  run.downloadFolder = RunDownloadFolder();
  run.callback = callback;
  run.actionCallback = actionCallback;
  run.stopSource = stopSource;

  manifest::Manifest loaded;
  const ZRIni::Result load = loaded.Load(path);
  if (load < 0) return static_cast<HRESULT>(load);
  manifest::ParseManifest(loaded, run.updateInfo);

  HRESULT hr = engine::UpdateLib(run);
  if (SUCCEEDED(hr)) hr = engine::UpdateBin(run);
  if (SUCCEEDED(hr)) {
    engine::ReportStatus(run, enumUpdStatusFinished, 100);
    return hr;
  }
  if (hr != result::kCancelled && callback != nullptr) {
    callback->OnUpdateError(static_cast<DWORD>(run.status), hr, run.failedUrl.c_str());
  }
  return hr;
}
