#include "core/host_runs.h"

#include "core/policies_in_force.h"
#include "core/run_preparation.h"
#include "core/verified_message.h"
#include "engine/replacement_recovery.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "manifest/manifest.h"
#include "transfer/signed_pack.h"

HRESULT RunManifestFromUrl(const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                           IActionCallback* actionCallback, const transfer::IStopSource* stopSource) {
  UpdRunContext run;
  const HRESULT prepared = PrepareRun(run, url, manifestName, callback, actionCallback, stopSource);
  if (FAILED(prepared)) return prepared;
  ApplyRunPolicies(run, TakeMachinePolicies());
  const HRESULT hr = engine::RunUpdate(run);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RunMessageManifestFile(const wchar_t* path, IStdUpdateCallback* callback, IActionCallback* actionCallback,
                               const transfer::IStopSource* stopSource) {
  // As RunUpdate does: a program set left half-replaced is mended first.
  engine::RecoverInterruptedReplacement();
  const policy::MachinePolicies policies = TakeMachinePolicies();
  if (transfer::SignedReleases()) {
    // Only the file a verified message check produced, as it produced it.
    const HRESULT verified = CheckVerifiedMessage(path);
    if (FAILED(verified)) {
      GetLog()->WriteLog(L"ParseMsgIniModuleUpdate: %s is not a verified message manifest, hr = %x", path, verified);
      if (callback != nullptr) callback->OnUpdateError(enumUpdStatusDownloadIni, verified, path);
      return verified;
    }
  }
  UpdRunContext run;
  run.downloadFolder = RunDownloadFolder();
  run.callback = callback;
  run.actionCallback = actionCallback;
  run.stopSource = stopSource;
  ApplyRunPolicies(run, policies);

  manifest::Manifest loaded;
  const ZRIni::Result load = loaded.Load(path);
  if (load < 0) return static_cast<HRESULT>(load);
  engine::TakeManifest(loaded, run.updateInfo);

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
