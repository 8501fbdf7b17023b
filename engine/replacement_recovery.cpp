#include "engine/replacement_recovery.h"

#include <set>
#include <vector>

#include "engine/entry_paths.h"
#include "engine/file_operations.h"
#include "engine/recovery_folders.h"
#include "engine/replacement_journal.h"
#include "engine/replacement_lock.h"
#include "engine/restart_check.h"
#include "engine/restart_record.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace engine {
namespace {

using journal::PlannedFile;

// One file of the set as it is now.
struct FileNow {
  const PlannedFile* plan = nullptr;
  bool scheduled = false;     // the journal has it scheduled for the restart
  bool installedOld = false;  // the old version (or, for a file new here, none) is installed
  bool installedNew = false;
  bool backupOld = false;     // the backup holds the old version
  bool newAtPlace = false;    // the new version waits at its download place
};

std::vector<FileNow> LookAt(const journal::Journal& read) {
  std::set<std::size_t> scheduled;
  for (const journal::Step& step : read.steps) {
    if (step.kind == journal::StepKind::kScheduled) scheduled.insert(step.file);
  }
  std::vector<FileNow> files;
  for (std::size_t i = 0; i < read.files.size(); ++i) {
    const PlannedFile& plan = read.files[i];
    FileNow now;
    now.plan = &plan;
    now.scheduled = scheduled.count(i) != 0;
    now.installedOld = IsVersion(plan.installed, plan.oldVersion);
    now.installedNew = plan.newVersion.present && IsVersion(plan.installed, plan.newVersion);
    now.backupOld = plan.oldVersion.present && IsVersion(plan.backup, plan.oldVersion);
    now.newAtPlace = plan.newVersion.present && IsVersion(plan.newFile, plan.newVersion);
    files.push_back(now);
  }
  return files;
}

bool HasStep(const journal::Journal& read, journal::StepKind kind) {
  for (const journal::Step& step : read.steps) {
    if (step.kind == kind) return true;
  }
  return false;
}

// A file gone already is what a delete is for.
DWORD DeleteIfThere(const std::wstring& path) {
  const DWORD error = FileOps().Delete(path);
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
}

// The old version can come back to where it was installed.
bool OldReachable(const FileNow& file) {
  return file.installedOld || file.backupOld || !file.plan->oldVersion.present;
}

bool NewReachable(const FileNow& file) { return file.installedNew || file.newAtPlace; }

DWORD PutOldInPlace(const FileNow& file) {
  if (file.installedOld) return ERROR_SUCCESS;
  const PlannedFile& plan = *file.plan;
  // A file new to the installation had no old version: none is the old one.
  return plan.oldVersion.present ? FileOps().Copy(plan.backup, plan.installed) : DeleteIfThere(plan.installed);
}

// The ways a set can be made one version again. Each first checks that every
// file can get there, then changes files; the first operation that fails
// ends it with its system error.
enum class Target { kOld, kOldNoRestart, kRestart, kNew };

DWORD BringToOld(const std::vector<FileNow>& files, bool keepNewFiles) {
  for (const FileNow& file : files) {
    if (!OldReachable(file)) return ERROR_FILE_NOT_FOUND;
  }
  for (const FileNow& file : files) {
    // The new version goes back to its download place, where the next run
    // finds it and does not fetch it again.
    if (keepNewFiles && !file.installedOld && file.installedNew && !file.newAtPlace) {
      FileOps().MoveReplacing(file.plan->installed, file.plan->newFile);
    }
    const DWORD error = PutOldInPlace(file);
    if (error != ERROR_SUCCESS) return error;
  }
  if (keepNewFiles) return ERROR_SUCCESS;
  // A replacement at the restart whose new file is gone leaves the old one.
  for (const FileNow& file : files) {
    const DWORD error = DeleteIfThere(file.plan->newFile);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

std::vector<WaitingFile> WaitingFiles(const std::vector<FileNow>& files) {
  std::vector<WaitingFile> waiting;
  for (const FileNow& file : files) {
    waiting.push_back(WaitingFile{file.plan->installed, file.plan->newFile, file.plan->backup});
  }
  return waiting;
}

DWORD BringToRestart(const std::vector<FileNow>& files) {
  for (const FileNow& file : files) {
    if (!NewReachable(file) || !OldReachable(file)) return ERROR_FILE_NOT_FOUND;
  }
  for (const FileNow& file : files) {
    const PlannedFile& plan = *file.plan;
    if (!file.newAtPlace) {
      const DWORD error = FileOps().Copy(plan.installed, plan.newFile);
      if (error != ERROR_SUCCESS) return error;
    }
    const DWORD error = PutOldInPlace(file);
    if (error != ERROR_SUCCESS) return error;
  }
  // Every entry of the set anew: the journal's may have been taken out
  // again, or used by a restart in the middle.
  return ScheduleWholeForRestart(WaitingFiles(files));
}

DWORD BringToNew(const std::vector<FileNow>& files) {
  for (const FileNow& file : files) {
    if (!NewReachable(file)) return ERROR_FILE_NOT_FOUND;
  }
  for (const FileNow& file : files) {
    if (file.installedNew) continue;
    std::wstring folder = file.plan->installed;
    path::RemoveLastElement(folder);
    folders::CreateFolderTree(folder);
    const DWORD error = FileOps().MoveReplacing(file.plan->newFile, file.plan->installed);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

DWORD BringTo(Target target, const std::vector<FileNow>& files) {
  switch (target) {
    case Target::kOld:
      return BringToOld(files, true);
    case Target::kOldNoRestart:
      return BringToOld(files, false);
    case Target::kRestart:
      return BringToRestart(files);
    case Target::kNew:
      break;
  }
  return BringToNew(files);
}

const wchar_t* Outcome(Target target) {
  switch (target) {
    case Target::kOld:
      return L"back to the old version";
    case Target::kOldNoRestart:
      return L"back to the old version, nothing replaced at the restart";
    case Target::kRestart:
      return L"old version until the restart replaces it";
    case Target::kNew:
      break;
  }
  return L"in the new version";
}

// The ways to try, the best first.
std::vector<Target> Order(const journal::Journal& read, const std::vector<FileNow>& files) {
  bool allNew = true;
  bool restarted = false;
  for (const FileNow& file : files) {
    allNew = allNew && file.installedNew;
    // Scheduled, and the new file has left its place for the installed one:
    // the machine has restarted since.
    restarted = restarted || (file.scheduled && !file.newAtPlace && file.installedNew);
  }
  if (allNew) return {Target::kNew};
  if (!HasStep(read, journal::StepKind::kDeferred)) return {Target::kOld, Target::kNew};
  if (restarted) return {Target::kNew, Target::kRestart, Target::kOldNoRestart};
  return {Target::kRestart, Target::kOldNoRestart, Target::kNew};
}

// The first path of the journal that lies outside the folders a recovery
// may change; empty when there is none.
std::wstring PathOutside(const journal::Journal& read) {
  std::vector<std::wstring> paths;
  for (const PlannedFile& file : read.files) {
    for (const std::wstring* path : {&file.installed, &file.backup, &file.newFile}) paths.push_back(*path);
  }
  return FirstPathOutside(paths);
}

// A set made to wait whole for the restart is checked after it, as any
// deferred set; one that is whole now must not be changed by the restart:
// its entries, which would move files written anew at their places over
// it, go.
void AfterRecovery(const std::wstring& backupRoot, Target target, const std::vector<FileNow>& files) {
  const std::vector<WaitingFile> waiting = WaitingFiles(files);
  if (target == Target::kRestart) {
    RecordRestart(backupRoot, waiting);
    return;
  }
  std::vector<std::wstring> sources;
  for (const WaitingFile& file : waiting) sources.push_back(file.newFile);
  const DWORD error = FileOps().CancelAtRestart(sources);
  if (error != ERROR_SUCCESS) {
    GetLog()->WriteLog(L"RecoverReplacement: the set's entries stay in the restart list, system error %d",
                       static_cast<int>(error));
  }
}

// Renamed, so that no later recovery reads it and the next replacement
// writes its own; kept for whoever wants to see what it asked for.
void SetAside(const std::wstring& path, const std::wstring& outside) {
  const std::wstring aside = path + L".refused";
  const DWORD error = FileOps().MoveReplacing(path, aside);
  GetLog()->WriteLog(
      L"RecoverReplacement: %s names %s, outside the product's folders and the work folder: set aside as %s, "
      L"system error %d",
      path.c_str(), outside.c_str(), aside.c_str(), static_cast<int>(error));
}

// The journal of the set under backupRoot, with the replacement lock held.
HRESULT RecoverWithLockHeld(const std::wstring& backupRoot) {
  const std::wstring path = JournalPath(backupRoot);
  journal::Journal read;
  switch (ReadJournal(path, read)) {
    case JournalRead::kNone:
      return S_OK;
    case JournalRead::kUnreadable:
      GetLog()->WriteLog(L"RecoverReplacement: %s cannot be read, left alone", path.c_str());
      return S_OK;
    case JournalRead::kRead:
      break;
  }
  const std::wstring outside = PathOutside(read);
  if (!outside.empty()) {
    SetAside(path, outside);
    return S_OK;
  }

  const int count = static_cast<int>(read.files.size());
  const int steps = static_cast<int>(read.steps.size());
  DWORD error = ERROR_SUCCESS;
  std::vector<FileNow> files = LookAt(read);
  for (Target target : Order(read, files)) {
    error = BringTo(target, files);
    if (error == ERROR_SUCCESS) {
      GetLog()->WriteLog(L"RecoverReplacement: %d files, %d steps done: %s", count, steps, Outcome(target));
      AfterRecovery(backupRoot, target, files);
      FileOps().Delete(path);
      return S_OK;
    }
    // What the failed way changed is looked at again by the next.
    files = LookAt(read);
  }
  GetLog()->WriteLog(L"RecoverReplacement: %d files, %d steps done: not one version, system error %d, %s kept",
                     count, steps, static_cast<int>(error), path.c_str());
  return result::FromWin32(error);
}

}  // namespace

HRESULT MendWithLockHeld(const std::wstring& backupRoot) {
  const HRESULT recovered = RecoverWithLockHeld(backupRoot);
  if (SUCCEEDED(recovered)) CheckRestartWithLockHeld(backupRoot);
  return recovered;
}

HRESULT RecoverInterruptedReplacement() {
  const std::wstring backupRoot = BackupRoot();
  // Without a work folder there is no journal to read.
  if (backupRoot.empty()) return S_OK;
  const ReplacementLock lock = ReplacementLock::TryAcquire(backupRoot);
  if (!lock.Held()) {
    // That replacement ends its own journal.
    if (FileExists(JournalPath(backupRoot))) {
      GetLog()->WriteLog(L"RecoverReplacement: a replacement in progress holds %s",
                         JournalPath(backupRoot).c_str());
    }
    return S_OK;
  }
  return MendWithLockHeld(backupRoot);
}

}  // namespace engine
