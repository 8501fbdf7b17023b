// The program files of a run, replaced as one set. Each file is moved aside
// to its backup and the new file moved into place; as soon as one file
// cannot be replaced (it is in use), that file and every later one are only
// backed up and scheduled for the next restart, and a second pass takes the
// files replaced before it back to their old version and schedules them as
// well. Either every file is new now, or all stay old until the restart.
// The set's journal tells a later recovery what was under way, should the
// process or the machine stop between two of these operations. Each new
// file is checked once more before the set begins and held from then on
// until it is moved into place, through the handle, or scheduled.
//
// A set goes to the restart only whole: in the restart list's turn from the
// switch to the end, after any entries of its files left from before have
// been taken out, and recorded for the check after the restart. A set that
// cannot wait whole is put back now, and its entries are taken out of the
// list again, so that no file arriving later at its download place arms
// one. The host hears of each step once the set's lock is let go.

#include <map>
#include <memory>
#include <vector>

#include "engine/deferred_reports.h"
#include "engine/entry_paths.h"
#include "engine/file_for_use.h"
#include "engine/file_operations.h"
#include "engine/file_replacement.h"
#include "engine/replacement_journal.h"
#include "engine/replacement_lock.h"
#include "engine/replacement_recovery.h"
#include "engine/restart_list.h"
#include "engine/restart_record.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "product/product_folders.h"

namespace engine {
namespace {

using Holds = std::map<const manifest::FileEntry*, FileForUse>;

// What the first pass did with one program file.
struct HandledFile {
  const manifest::FileEntry* entry = nullptr;
  EntryPaths paths;
  bool backedUp = false;   // this run moved the old version to the backup file
  bool replaced = false;   // the new file was moved into place now
  bool scheduled = false;  // the new file waits at its download place for the restart
};

int MoveResult(DWORD error) { return error == ERROR_SUCCESS ? 1 : 0; }

// Makes room for this run's backup. A backup left by an earlier run that
// cannot be deleted is renamed aside and deleted at the next restart. Answers
// the system error when it can be neither deleted nor renamed, else 0.
DWORD ClearEarlierBackup(const EntryPaths& paths, const manifest::FileEntry& entry) {
  IFileOperations& ops = FileOps();
  const DWORD deleteError = RemoveEarlierBackup(paths.backupFile);
  if (deleteError == ERROR_SUCCESS) return ERROR_SUCCESS;
  GetLog()->WriteLog(L"UpdateBinFiles::\u5220\u9664\u5907\u4efd\u7684\u6587\u4ef6\u5931\u8d25");
  const std::wstring tempName = MakeBackupTempName(paths.backupFolder);
  GetLog()->WriteLog(L"UpdateBinFiles::_GetTempFileName\u4e34\u65f6\u6587\u4ef6\u540d:%s", tempName.c_str());
  if (tempName.empty()) return deleteError;
  const std::wstring oldBackup = paths.backupFolder + L"\\" + tempName + L"_" + entry.targetName;
  const DWORD renameError = ops.Move(paths.backupFile, oldBackup);
  if (renameError != ERROR_SUCCESS) {
    GetLog()->WriteLog(L"MoveFile:%s, \u5931\u8d25", oldBackup.c_str());
    return renameError;
  }
  ops.DeleteAtRestart(oldBackup);
  return ERROR_SUCCESS;
}

// The old version back in place of the new one: the backup of this run, or
// no file at all when there was none before. The new version goes back to
// its download place, so a later run or the restart finds it there; a copy
// that failed (the disk is full) is removed, so that neither takes a file
// written only in part. Answers the error of that copy, 0 when it is whole.
DWORD PutBackOldVersion(const HandledFile& file) {
  IFileOperations& ops = FileOps();
  const DWORD kept = ops.Copy(file.paths.installed, file.paths.newFile);
  if (kept != ERROR_SUCCESS) ops.Delete(file.paths.newFile);
  if (file.backedUp) {
    ops.Copy(file.paths.backupFile, file.paths.installed);
  } else {
    ops.Delete(file.paths.installed);
  }
  return kept;
}

// The set cannot be replaced whole, now or at the restart: nothing of this
// run may stay, neither a file replaced now nor one that the restart would
// replace. The entries of the files scheduled go; their new files stay at
// their download places for the next run. Should the list not let them
// go, the new files go instead: an entry whose file is gone moves nothing.
void UndoFirstPass(const std::vector<HandledFile>& handled) {
  std::vector<std::wstring> scheduled;
  for (const HandledFile& file : handled) {
    GetLog()->WriteLog(L"UpdateBinFiles::put back %s", file.paths.installed.c_str());
    if (file.replaced) PutBackOldVersion(file);
    if (file.scheduled) scheduled.push_back(file.paths.newFile);
  }
  if (scheduled.empty() || FileOps().CancelAtRestart(scheduled) == ERROR_SUCCESS) return;
  for (const std::wstring& newFile : scheduled) FileOps().Delete(newFile);
}

std::vector<WaitingFile> Waiting(const std::vector<HandledFile>& handled) {
  std::vector<WaitingFile> files;
  for (const HandledFile& file : handled) {
    files.push_back(WaitingFile{file.paths.installed, file.paths.newFile, file.paths.backupFile});
  }
  return files;
}

// A stop while waiting for the turn ends the run as cancelled; anything
// else fails the stage with the system error.
HRESULT ScheduleFailure(DWORD error) {
  return error == ERROR_CANCELLED ? result::kCancelled : result::FromWin32(error);
}

// Every new file of the set, checked where it waits and held from now on.
// A file that fails goes the way of a failed download: its group is
// reported, left out of the set, and nothing of the file stays for a later
// run to take.
Holds CheckSet(UpdRunContext& run, const std::wstring& backupRoot) {
  manifest::FileList& list = run.updateInfo.binFiles;
  Holds holds;
  list.ResetCursor();
  while (const manifest::FileEntry* entry = list.Next()) {
    if (entry->kind == manifest::kFileUpdatePack || run.failedGroups.count(entry->group) != 0) continue;
    const EntryPaths paths = PathsOf(run, backupRoot, *entry);
    const std::wstring& newFile = paths.newFile;
    if (!StaysInPlace(run, backupRoot, paths)) {
      // Refused at its download already: nothing there is touched.
      run.failedGroups.insert(entry->group);
      continue;
    }
    FileForUse file;
    const HRESULT hr = file.Check(*entry, newFile);
    if (SUCCEEDED(hr)) {
      holds[entry] = std::move(file);
      continue;
    }
    run.callback->OnUpdateError(static_cast<DWORD>(run.status), hr, entry->url.c_str());
    run.failedUrl = entry->url;
    run.failedGroups.insert(entry->group);
    FileOps().Delete(newFile);
  }
  // A group that failed keeps none of its files in the set.
  for (auto it = holds.begin(); it != holds.end();) {
    it = run.failedGroups.count(it->first->group) != 0 ? holds.erase(it) : std::next(it);
  }
  return holds;
}

// The files the first pass will take, in its order.
std::vector<EntryPaths> PlannedFiles(UpdRunContext& run, const std::wstring& backupRoot) {
  manifest::FileList& list = run.updateInfo.binFiles;
  std::vector<EntryPaths> planned;
  list.ResetCursor();
  while (const manifest::FileEntry* entry = list.Next()) {
    if (entry->kind == manifest::kFileUpdatePack || run.failedGroups.count(entry->group) != 0) continue;
    planned.push_back(PathsOf(run, backupRoot, *entry));
  }
  return planned;
}

// The replacement with the set's lock held; its reports go to the run's
// callback, which UpdateBinFiles keeps until the lock is let go.
HRESULT ReplaceProgramSet(UpdRunContext& run) {
  manifest::FileList& list = run.updateInfo.binFiles;
  const std::wstring backupRoot = BackupRoot();
  IFileOperations& ops = FileOps();

  // No other replacement of the set runs meanwhile, and none that stopped
  // half-way is left: this one must not start on a mixed set, nor write
  // its journal over the one that tells how to mend it.
  if (backupRoot.empty()) return result::kWorkFolderRefused;
  const ReplacementLock lock = ReplacementLock::Acquire(backupRoot, run.stopSource);
  if (!lock.Held()) {
    if (lock.Failure() != result::kCancelled) run.failedUrl = LockPath(backupRoot);
    return lock.Failure();
  }
  if (!lock.Nested()) {
    const HRESULT recovered = MendWithLockHeld(backupRoot);
    if (FAILED(recovered)) {
      run.failedUrl = JournalPath(backupRoot);
      return recovered;
    }
  }
  Holds holds = CheckSet(run, backupRoot);
  ProgramSetJournal setJournal(backupRoot);
  const std::vector<EntryPaths> planned = PlannedFiles(run, backupRoot);
  // A replacement on a thread that holds the set already leaves the outer
  // one's journal alone (no report is made under the lock, so no host
  // callback starts one there).
  if (!planned.empty() && !lock.Nested()) {
    folders::CreateFolderTree(backupRoot);
    setJournal.Begin(planned);
  }

  int bReplaceFaild = 0;
  std::size_t failurePoint = 0;  // files handled before the first that failed
  // Outside the hours the machine's policy allows, the whole set goes the
  // way of a set whose first file is in use: backed up, scheduled for the
  // restart and journalled as such.
  if (run.programSetToRestart && !planned.empty()) {
    bReplaceFaild = 1;
    setJournal.Record(journal::StepKind::kDeferred, 0);
  }
  std::vector<HandledFile> handled;
  DWORD clearError = ERROR_SUCCESS;  // an earlier backup that stays in the way
  DWORD scheduleError = ERROR_SUCCESS;  // the set cannot be scheduled whole
  // Held from the switch to the restart to the end: the set's entries
  // arrive in the list together, and nothing else of the product's
  // changes the list between them.
  std::unique_ptr<RestartListTurn> turn;
  const auto switchToRestart = [&]() -> bool {
    turn.reset(new RestartListTurn(run.stopSource));
    if (!turn->Granted()) {
      scheduleError = turn->Failure();
      return false;
    }
    std::vector<std::wstring> sources;
    for (const EntryPaths& paths : planned) sources.push_back(paths.newFile);
    scheduleError = ops.CancelAtRestart(sources);
    return scheduleError == ERROR_SUCCESS;
  };
  list.ResetCursor();
  while (const manifest::FileEntry* entry = list.Next()) {
    if (entry->kind == manifest::kFileUpdatePack) {
      // The host installs update packs itself.
      GetLog()->WriteLog(L"UpdateBinFiles::enumTypeUpdatePack");
      run.callback->OnFileReplaced(entry->group.c_str(), entry->targetName.c_str(), nullptr);
      continue;
    }
    if (run.failedGroups.count(entry->group) != 0) continue;

    HandledFile file;
    file.entry = entry;
    file.paths = PathsOf(run, backupRoot, *entry);
    FileForUse& checked = holds[entry];
    const EntryPaths& paths = file.paths;
    folders::CreateFolderTree(paths.backupFolder);
    clearError = ClearEarlierBackup(paths, *entry);
    if (clearError != ERROR_SUCCESS) {
      run.failedUrl = entry->fileName;
      break;
    }

    bool backupOnly = bReplaceFaild != 0;
    if (!backupOnly) {
      GetLog()->WriteLog(L"UpdateBinFiles::\u5907\u4efd\u7a0b\u5e8f\u76ee\u5f55\u6587\u4ef6\u5f00\u59cb\u3002\u3002\u3002");
      if (FileExists(paths.installed)) {
        const DWORD error = ops.Move(paths.installed, paths.backupFile);
        GetLog()->WriteLog(L"UpdateBinFiles::\u5907\u4efd\u7a0b\u5e8f\u76ee\u5f55\u6587\u4ef6 MoveFile %d",
                           MoveResult(error));
        ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceBackup, error);
        if (error != ERROR_SUCCESS) {
          failurePoint = handled.size();
          bReplaceFaild = 1;
          if (!switchToRestart()) {
            run.failedUrl = entry->fileName;
            break;
          }
          setJournal.Record(journal::StepKind::kDeferred, handled.size());
          ops.Copy(paths.installed, paths.backupFile);
          backupOnly = true;
        } else {
          file.backedUp = true;
        }
      }
    }

    // A program file new to this installation may bring its folder with it.
    folders::CreateFolderTree(entry->path);
    if (backupOnly) {
      // A set the policy's hours send to the restart switches with its
      // first file.
      if (!turn && !switchToRestart()) {
        run.failedUrl = entry->fileName;
        break;
      }
      GetLog()->WriteLog(
          L"UpdateBinFiles::\u53ea\u5907\u4efd\u6587\u4ef6\uff0c\u540e\u7eed\u7684\u91cd\u542f\u66ff\u6362");
      ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceBackup,
                        ops.Copy(paths.installed, paths.backupFile));
      const DWORD error = ops.ReplaceAtRestart(paths.newFile, paths.installed);
      checked.Release();
      GetLog()->WriteLog(
          L"UpdateBinFiles::\u53ea\u5907\u4efd\u6587\u4ef6\uff0c\u540e\u7eed\u7684\u91cd\u542f\u66ff\u6362 "
          L"MoveFileEx %d",
          MoveResult(error));
      ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceAtRestart, error);
      if (error != ERROR_SUCCESS) {
        scheduleError = error;
        run.failedUrl = entry->fileName;
        handled.push_back(std::move(file));
        break;
      }
      file.scheduled = true;
      setJournal.Record(journal::StepKind::kScheduled, handled.size());
    } else {
      const DWORD error = ops.MoveOpenFile(checked.Handle(), paths.newFile, paths.installed);
      // Moved, it is the installed file now; not moved, it waits for the
      // restart, and is held until it is scheduled.
      if (error == ERROR_SUCCESS) checked.Release();
      GetLog()->WriteLog(
          L"UpdateBinFiles::\u79fb\u52a8\u65b0\u4e0b\u8f7d\u7684\u6587\u4ef6\u5230\u7a0b\u5e8f\u76ee\u5f55 "
          L"MoveFileEx %d",
          MoveResult(error));
      ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceMove, error);
      if (error == ERROR_SUCCESS) {
        file.replaced = true;
        setJournal.Record(journal::StepKind::kMoved, handled.size());
      } else {
        failurePoint = handled.size();
        bReplaceFaild = 1;
        ops.Copy(paths.backupFile, paths.installed);
        if (!switchToRestart()) {
          run.failedUrl = entry->fileName;
          handled.push_back(std::move(file));
          break;
        }
        setJournal.Record(journal::StepKind::kDeferred, handled.size());
        const DWORD scheduled = ops.ReplaceAtRestart(paths.newFile, paths.installed);
        checked.Release();
        ReportReplaceStep(run, paths.installed, *entry, enumUpdReplaceAtRestart, scheduled);
        if (scheduled != ERROR_SUCCESS) {
          scheduleError = scheduled;
          run.failedUrl = entry->fileName;
          handled.push_back(std::move(file));
          break;
        }
        file.scheduled = true;
        setJournal.Record(journal::StepKind::kScheduled, handled.size());
      }
    }
    ReportFileReplaced(run, paths.installed, *entry);
    handled.push_back(std::move(file));
  }
  GetLog()->WriteLog(L"UpdateBinFiles::bReplaceFaild = %d", bReplaceFaild);

  HRESULT hr = S_OK;
  if (clearError != ERROR_SUCCESS) {
    // This run cannot keep a backup of that file, so it replaces none: the
    // stage fails and the next run tries again with the set as it was.
    UndoFirstPass(handled);
    hr = result::FromWin32(clearError);
  } else if (scheduleError != ERROR_SUCCESS) {
    // A set that cannot wait whole does not wait at all.
    GetLog()->WriteLog(L"UpdateBinFiles: the set cannot be scheduled whole, system error %d",
                       static_cast<int>(scheduleError));
    UndoFirstPass(handled);
    hr = ScheduleFailure(scheduleError);
  } else if (bReplaceFaild != 0) {
    // The files replaced before the failure go back to their old version
    // and wait for the restart with the others.
    DWORD keepError = ERROR_SUCCESS;
    for (std::size_t i = 0; i < failurePoint; ++i) {
      HandledFile& file = handled[i];
      keepError = PutBackOldVersion(file);
      file.replaced = false;
      // The copy that is to wait for the restart is checked and held as
      // every new file is before it is scheduled.
      FileForUse waiting;
      if (keepError == ERROR_SUCCESS && FAILED(waiting.Check(*file.entry, file.paths.newFile))) {
        FileOps().Delete(file.paths.newFile);
        keepError = ERROR_FILE_CORRUPT;
      }
      if (keepError != ERROR_SUCCESS) {
        run.failedUrl = file.entry->fileName;
        break;
      }
      keepError = ops.ReplaceAtRestart(file.paths.newFile, file.paths.installed);
      waiting.Release();
      ReportReplaceStep(run, file.paths.installed, *file.entry, enumUpdReplaceAtRestart, keepError);
      if (keepError != ERROR_SUCCESS) {
        run.failedUrl = file.entry->fileName;
        break;
      }
      file.scheduled = true;
      setJournal.Record(journal::StepKind::kScheduled, i);
    }
    if (keepError != ERROR_SUCCESS) {
      // This file cannot follow the others at the restart (its new version
      // is gone, or it cannot be scheduled): none of the set may go, and
      // the stage fails with the error; the next run fetches the set again.
      UndoFirstPass(handled);
      hr = result::FromWin32(keepError);
    } else {
      // The list is complete: other processes of the product need not wait
      // while the record reads the set's files.
      turn.reset();
      // Recorded before the journal goes: from here on the check after the
      // restart looks after the set.
      RecordRestart(backupRoot, Waiting(handled));
      hr = S_FALSE;
    }
  }
  setJournal.End();
  GetLog()->WriteLog(L"UpdateBinFiles::hr = %x", hr);
  return hr;
}

}  // namespace

HRESULT UpdateBinFiles(UpdRunContext& run) {
  DeferredReports reports(run);
  const HRESULT hr = ReplaceProgramSet(run);
  reports.Deliver();
  return hr;
}

}  // namespace engine
