// The program stage: show the program files to the host, take back a set
// that waits for the restart, download them, replace them as one set (now,
// or at the next restart), and run their actions when they were replaced
// now.

#include "engine/download_stage.h"
#include "engine/file_replacement.h"
#include "engine/program_replace_hours.h"
#include "engine/restart_record.h"
#include "engine/stage_reports.h"
#include "engine/update_actions.h"
#include "engine/update_run.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace engine {

HRESULT UpdateBin(UpdRunContext& run) {
  if (run.callback == nullptr) return E_FAIL;
  GetLog()->WriteLog(L"UpdateBin");
  if (!ReportStatus(run, enumUpdStatusDownloadFiles, 60)) return result::kCancelled;
  run.callback->OnUpdateType(enumUpdTypeBinUpdate);
  GetLog()->WriteLog(L"UpdateBin:updateType=%d", static_cast<int>(enumUpdTypeBinUpdate));
  ReportBinFileInfo(run);

  // A set that waits for the restart is taken back before its files come
  // down again where its entries name them.
  HRESULT hr = TakeBackWaitingSet(run);
  if (FAILED(hr)) return hr;
  hr = DownloadBinFiles(run);
  if (FAILED(hr)) return hr;
  if (!ReportStatus(run, enumUpdStatusUpdateFiles, 90)) return result::kCancelled;
  PreUpdateFiles(run, run.updateInfo.binFiles);
  if (!run.callback->OnBeforeReplace(enumUpdTypeBinUpdate)) return result::kCancelled;
  run.programSetToRestart = ProgramSetWaitsForRestart(run);
  const HRESULT replaced = UpdateBinFiles(run);
  if (FAILED(replaced)) return replaced;
  if (!ReportStatus(run, enumUpdStatusUpdateFilesFinished, 99)) return result::kCancelled;
  // Files that wait for the restart are not in place yet: their actions
  // would start the old programs.
  if (replaced == S_OK) DoAction(run);
  ReportStatus(run, enumUpdStatusBinFinished, 99);
  return replaced;
}

}  // namespace engine
