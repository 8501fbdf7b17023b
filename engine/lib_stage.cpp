// The library stage: download the data library files, show them to the
// host, replace them one by one, then merge difference files and send the
// notifications. Each refused status ends the stage as cancelled.

#include "engine/disk_space.h"
#include "engine/download_stage.h"
#include "engine/file_replacement.h"
#include "engine/update_actions.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace engine {
namespace {

HRESULT Refused(const wchar_t* line) {
  GetLog()->WriteLog(line);
  return result::kCancelled;
}

HRESULT Failed(const wchar_t* line, HRESULT hr) {
  GetLog()->WriteLog(line);
  return hr;
}

}  // namespace

HRESULT UpdateLib(UpdRunContext& run) {
  if (run.callback == nullptr) return E_FAIL;
  GetLog()->WriteLog(L"Call UpdateLib");
  if (!ReportStatus(run, enumUpdStatusDownloadFiles, 10)) {
    return Refused(L"UpdateLib: enumUpdStatusDownloadFiles Error");
  }
  // Both stages' files are to fit before the first of them is fetched.
  HRESULT hr = CheckDiskSpace(run);
  if (FAILED(hr)) return Failed(L"UpdateLib: CheckDiskSpace Error", hr);
  run.callback->OnUpdateType(enumUpdTypeLibUpdate);

  hr = GetDownloadFile(run);
  if (FAILED(hr)) return Failed(L"UpdateLib: DownloadLibFiles Error", hr);
  if (!ReportStatus(run, enumUpdStatusUpdateFiles, 40)) return Refused(L"UpdateLib: enumUpdStatusUpdateFiles Error");
  hr = PreUpdateFiles(run, run.updateInfo.libFiles);
  if (FAILED(hr)) return Failed(L"UpdateLib: PreUpdateFiles Error", hr);
  if (!run.callback->OnBeforeReplace(enumUpdTypeLibUpdate)) return Refused(L"UpdateLib: enumUpdTypeLibUpdate Error");
  hr = UpdateLibFiles(run);
  if (FAILED(hr)) return Failed(L"UpdateLib: UpdateLibFiles Error", hr);
  if (!ReportStatus(run, enumUpdStatusUpdateFilesFinished, 49)) {
    return Refused(L"UpdateLib: enumUpdStatusUpdateFilesFinished Error");
  }

  DoCombine(run);
  if (!ReportStatus(run, enumUpdStatusCombine, 49)) return Refused(L"UpdateLib: enumUpdStatusCombine Error");
  DoNotify(run);
  ReportStatus(run, enumUpdStatusNotifyFinished, 49);
  return S_OK;
}

}  // namespace engine
