/*
 * Walks the run's file lists and hands each entry to the callback as pointers into the entry's own
 * strings, with no early end to either walk.
 */
#include "engine/stage_reports.h"

#include "engine/update_run.h"
#include "foundation/files/log_file.h"

namespace engine {

HRESULT PreUpdateFiles(UpdRunContext& run, manifest::FileList& list) {
  GetLog()->WriteLog(L"PreUpdateFiles");
  // The cursor is kept in the list, so one left part-way by an earlier walk would make this one
  // skip entries.
  list.ResetCursor();
  while (const manifest::FileEntry* entry = list.Next()) {
    run.callback->OnPreUpdateFile(entry->group.c_str(), entry->fileName.c_str(), entry->kind,
                                  entry->version.c_str(), entry->notify.c_str());
  }
  list.ResetCursor();
  return S_OK;
}

void ReportBinFileInfo(UpdRunContext& run) {
  for (const manifest::FileEntry& e : run.updateInfo.binFiles.Entries()) {
    run.callback->OnBinFileInfo(e.url.c_str(), e.fileName.c_str(), e.targetName.c_str(), e.path.c_str(),
                                e.crc.c_str(), e.notify.c_str(), e.version.c_str(), e.size, e.registryFlag,
                                e.forceFlag, e.kind);
  }
}

}  // namespace engine
