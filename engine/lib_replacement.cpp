// The library files of a run, replaced one by one: each is moved aside to
// its backup, the new file moved into place, and its version recorded when
// the manifest asks for it. A file that cannot be replaced keeps its old
// version; the others go on. Each new file is checked once more where it
// waits, held, and moved into place through that handle.

#include "engine/entry_paths.h"
#include "engine/file_for_use.h"
#include "engine/file_operations.h"
#include "engine/file_replacement.h"
#include "foundation/files/log_file.h"
#include "product/product_folders.h"

namespace engine {

HRESULT UpdateLibFiles(UpdRunContext& run) {
  manifest::FileList& list = run.updateInfo.libFiles;
  GetLog()->WriteLog(L"UpdateLibFiles: libCount=%d", static_cast<int>(list.Count()));
  const std::wstring backupRoot = BackupRoot();
  // Without a work folder no backup can be kept, and no file replaced.
  if (backupRoot.empty()) return S_OK;
  IFileOperations& ops = FileOps();
  list.ResetCursor();
  while (const manifest::FileEntry* entry = list.Next()) {
    GetLog()->WriteLog(L"DownloadLibFile: file=%s, url=%s", entry->fileName.c_str(), entry->url.c_str());
    if (entry->group.empty()) continue;
    const EntryPaths paths = PathsOf(run, backupRoot, *entry);
    // Its download failed, or was refused for a place outside the folders.
    if (!StaysInPlace(run, backupRoot, paths) || !FileExists(paths.newFile)) continue;
    FileForUse checked;
    const HRESULT hr = checked.Check(*entry, paths.newFile);
    if (FAILED(hr)) {
      // As a failed download: reported, and nothing of it left to be taken.
      run.callback->OnUpdateError(static_cast<DWORD>(run.status), hr, entry->url.c_str());
      ops.Delete(paths.newFile);
      continue;
    }
    folders::CreateFolderTree(paths.backupFolder);
    // Without room for this run's backup the old version could not come back.
    if (RemoveEarlierBackup(paths.backupFile) != ERROR_SUCCESS) continue;

    if (FileExists(paths.installed)) {
      const DWORD error = ops.Move(paths.installed, paths.backupFile);
      ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceBackup, error);
      if (error != ERROR_SUCCESS) continue;
    }
    // A library new to this installation may bring its folder with it.
    folders::CreateFolderTree(entry->path);
    const DWORD error = ops.MoveOpenFile(checked.Handle(), paths.newFile, paths.installed);
    checked.Release();
    ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceMove, error);
    if (error == ERROR_SUCCESS) {
      if (entry->registryFlag != 0) RecordLibraryVersion(*entry);
    } else {
      ops.Copy(paths.backupFile, paths.installed);
    }
    ReportFileReplaced(run, paths.installed, *entry);
  }
  return S_OK;
}

}  // namespace engine
