#include "core/host_runs.h"

#include "core/policies_in_force.h"
#include "core/run_preparation.h"
#include "core/verified_message.h"
#include "engine/replacement_recovery.h"
#include "engine/restart_check.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "foundation/files/whole_file.h"
#include "manifest/manifest.h"
#include "transfer/signed_pack.h"

namespace {

// What a manifest file may weigh: the limit of the INI reader's one read.
constexpr std::uint64_t kLargestManifest = 0xFFFFFFFEu;

}  // namespace

HRESULT RunManifestFromUrl(const wchar_t* url, const wchar_t* manifestName, IStdUpdateCallback* callback,
                           IActionCallback* actionCallback, const transfer::IStopSource* stopSource,
                           IRunDetailCallback* details) {
  UpdRunContext run;
  const HRESULT prepared = PrepareRun(run, url, manifestName, callback, actionCallback, stopSource);
  if (FAILED(prepared)) return prepared;
  run.details = details;
  ApplyRunPolicies(run, TakeMachinePolicies());
  const HRESULT hr = engine::RunUpdate(run);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT RunMessageManifestFile(const wchar_t* path, IStdUpdateCallback* callback, IActionCallback* actionCallback,
                               const transfer::IStopSource* stopSource) {
  // As RunUpdate does: a program set left half-replaced, or mixed by a
  // restart, is mended first, and a restart that was not whole is told.
  engine::RecoverInterruptedReplacement();
  engine::ReportRestartOutcome(callback);
  // Read once: what is checked is what is walked.
  std::string bytes;
  const HRESULT read = path != nullptr ? ReadWholeFile(path, kLargestManifest, &bytes) : E_POINTER;
  const policy::MachinePolicies policies = TakeMachinePolicies();
  if (transfer::SignedReleases()) {
    // Only the file a verified message check produced, as it produced it.
    const HRESULT verified = SUCCEEDED(read) ? CheckVerifiedMessage(path, bytes) : result::kSignatureMissing;
    if (FAILED(verified)) {
      GetLog()->WriteLog(L"ParseMsgIniModuleUpdate: %s is not a verified message manifest, hr = %x", path, verified);
      if (callback != nullptr) callback->OnUpdateError(enumUpdStatusDownloadIni, verified, path);
      return verified;
    }
  }
  UpdRunContext run;
  const HRESULT prepared = RunDownloadFolder(callback, &run.downloadFolder);
  if (FAILED(prepared)) return prepared;
  run.callback = callback;
  run.actionCallback = actionCallback;
  run.stopSource = stopSource;
  ApplyRunPolicies(run, policies);

  if (FAILED(read)) return read;
  manifest::Manifest loaded;
  const ZRIni::Result load = loaded.LoadBytes(bytes);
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
