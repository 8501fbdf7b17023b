// One update run: the manifest pack fetched and walked, then the library
// stage and the program stage, and the run's end reported.

#include "engine/replacement_recovery.h"
#include "engine/restart_check.h"
#include "engine/silence_report.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "manifest/manifest.h"
#include "manifest/manifest_parse.h"
#include "product/release_serials.h"
#include "transfer/signed_pack.h"
#include "transfer/web_file.h"

namespace engine {
namespace {

// A signed release is taken only while it holds and when it is not older
// than one already accepted under the same manifest name.
HRESULT CheckSignedRelease(UpdRunContext& run, const manifest::Manifest& loaded) {
  const HRESULT hr = release_serial::AcceptSignedRelease(run.manifestName, loaded.document());
  if (hr == result::kReleaseRollback && run.details != nullptr) {
    run.details->OnReleaseRefused(run.manifestName.c_str(), release_serial::SerialOf(loaded.document()),
                                  release_serial::AcceptedSerial(run.manifestName));
  }
  if (FAILED(hr)) {
    GetLog()->WriteLog(L"RunUpdate: %s refused, hr = %x", run.manifestUrl.c_str(), hr);
    run.failedUrl = run.manifestUrl;
  }
  return hr;
}

// The manifest is walked from the bytes that came down (and, in a build
// for signed releases, were verified), never read again from its file: the
// file is there for whoever looks at it later.
HRESULT FetchAndParseManifest(UpdRunContext& run) {
  const std::wstring manifestPath = path::Join(run.downloadFolder, run.manifestName);
  CZrUpdWebFile file(manifestPath);
  std::string bytes;
  HRESULT hr = transfer::DownloadManifestPack(&run.failedUrl, run.manifestUrl.c_str(), &file, &bytes,
                                              run.stopSource, &run.requestThread);
  file.Close();
  if (FAILED(hr)) return hr;
  manifest::Manifest loaded;
  // A URL that names a file's pack instead of a manifest's decodes to
  // something without [main]: a mistake to say, not an update to skip.
  if (loaded.LoadBytes(bytes) < 0 || !loaded.HasSection(L"main")) {
    GetLog()->WriteLog(L"RunUpdate: %s is not a manifest, it has no [main] section", run.manifestUrl.c_str());
    run.failedUrl = run.manifestUrl;
    return result::kNotAManifest;
  }
  if (transfer::SignedReleases()) {
    hr = CheckSignedRelease(run, loaded);
    if (FAILED(hr)) return hr;
  }
  // The walk goes on whatever the host answers here: it can still stop the
  // run at the library stage's first report.
  ReportStatus(run, enumUpdStatusParseIni, 5);
  TakeManifest(loaded, run.updateInfo);
  return S_OK;
}

}  // namespace

void TakeManifest(manifest::Manifest& loaded, manifest::ParseResult& result) {
  if (manifest::ParseManifest(loaded, result) != manifest::WalkEnd::kStoppedAtModule) return;
  // A section it names is missing: the manifest was cut short, or lists
  // what it does not describe. What the walk took before the gap may be
  // part of a set whose other files are in the gap, and a part of a set
  // must never be installed without the rest.
  GetLog()->WriteLog(L"ParseManifest: a section is missing, no file of the manifest is taken");
  result = manifest::ParseResult();
}

int ReportStatus(UpdRunContext& run, DWORD status, DWORD progress) {
  run.status = static_cast<LONG>(status);
  return run.callback != nullptr ? run.callback->OnUpdateStatus(status, progress) : 1;
}

HRESULT RunUpdate(UpdRunContext& run) {
  // A program set that an earlier run left half-replaced, or a restart left
  // mixed, is one version again before this run fetches anything into its
  // download places, and the host hears once of a restart that did not
  // replace the whole set. If the set cannot be mended, the program stage
  // leaves it alone.
  RecoverInterruptedReplacement();
  ReportRestartOutcome(run.callback);
  const SilenceReport silence(run);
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
