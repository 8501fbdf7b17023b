/*
 * Checks, after a restart, whether the files recorded as waiting for it were replaced, and repairs
 * a set left in two versions. CheckRestartWithLockHeld, whose caller must hold the replacement
 * lock, reads the record, returns while entries are still pending, and then tries three ways in
 * turn: all new, all old, or the rest at the next restart. What it found goes to the log and into
 * a report file. ReportRestartOutcome later hands that report to a host and deletes it.
 */
#include "engine/restart_check.h"

#include <vector>

#include "engine/entry_paths.h"
#include "engine/file_operations.h"
#include "engine/recovery_folders.h"
#include "engine/restart_list.h"
#include "engine/restart_record.h"
#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace engine {
namespace {

using restart_record::File;

// One file of the set as the restart left it.
struct FileNow {
  // Points into the vector given to LookAt, which must stay alive and unchanged while this is
  // used.
  const File* file = nullptr;
  bool installedNew = false;
  bool installedOld = false;
  bool newAtPlace = false;
  bool backupOld = false;
};

std::vector<FileNow> LookAt(const std::vector<File>& files) {
  std::vector<FileNow> found;
  for (const File& file : files) {
    FileNow now;
    now.file = &file;
    now.installedNew = IsRecordedVersion(file.installed, file.newVersion);
    // New wins when both marks fit, so a file is never counted as both and one that already
    // matches the new version needs no work.
    now.installedOld = !now.installedNew && IsRecordedVersion(file.installed, file.oldVersion);
    now.newAtPlace = IsRecordedVersion(file.newFile, file.newVersion);
    now.backupOld = file.oldVersion.present && IsRecordedVersion(file.backup, file.oldVersion);
    found.push_back(now);
  }
  return found;
}

const wchar_t* StateOf(const FileNow& now) {
  if (now.installedNew) return L"replaced";
  if (now.installedOld) return now.file->oldVersion.present ? L"not replaced, the old version" : L"not there";
  // With an unknown old version nothing can be compared, so the text does not claim that a third
  // version is installed.
  return now.file->oldVersion.unknown ? L"not replaced" : L"neither version";
}

// One entry still listed is enough to treat the whole set as not restarted yet.
bool Pending(const std::vector<File>& files, const std::vector<PendingMove>& moves) {
  for (const File& file : files) {
    for (const PendingMove& move : moves) {
      if (SamePath(move.source, file.newFile)) return true;
    }
  }
  return false;
}

// The new files moved in now.
DWORD BringToNew(const std::vector<FileNow>& files) {
  // All files are checked before the first move, so a new version missing from both places fails
  // here with nothing changed.
  for (const FileNow& now : files) {
    if (!now.installedNew && !now.newAtPlace) return ERROR_FILE_NOT_FOUND;
  }
  for (const FileNow& now : files) {
    if (now.installedNew) continue;
    std::wstring folder = now.file->installed;
    path::RemoveLastElement(folder);
    folders::CreateFolderTree(folder);
    const DWORD error = FileOps().MoveReplacing(now.file->newFile, now.file->installed);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

// The old files back from the backups; the new versions wait at their
// download places, where the next run finds them.
DWORD BringToOld(const std::vector<FileNow>& files) {
  for (const FileNow& now : files) {
    // A file without an old version needs no backup, since going back means deleting it.
    if (!now.installedOld && now.file->oldVersion.present && !now.backupOld) return ERROR_FILE_NOT_FOUND;
  }
  for (const FileNow& now : files) {
    if (now.installedOld) continue;
    const File& file = *now.file;
    // Saved before the next step overwrites or deletes the installed copy. The result is not
    // looked at, so a failed save does not stop the way back.
    if (now.installedNew && !now.newAtPlace) FileOps().Copy(file.installed, file.newFile);
    const DWORD error =
        file.oldVersion.present ? FileOps().Copy(file.backup, file.installed) : FileOps().Delete(file.installed);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

// What the restart did not replace, scheduled for the next one.
DWORD BringToNextRestart(const std::vector<FileNow>& files) {
  std::vector<WaitingFile> rest;
  for (const FileNow& now : files) {
    if (now.installedNew) continue;
    // Returns before anything is scheduled, so the restart list never receives only part of the
    // rest.
    if (!now.newAtPlace) return ERROR_FILE_NOT_FOUND;
    rest.push_back(WaitingFile{now.file->installed, now.file->newFile, now.file->backup});
  }
  return ScheduleWholeForRestart(rest);
}

void WriteReport(const std::wstring& backupRoot, HRESULT code, const std::wstring& path,
                 const std::vector<std::wstring>& lines) {
  restart_record::Report report;
  report.code = static_cast<std::uint32_t>(code);
  report.path = path;
  report.lines = lines;
  const std::wstring place = RestartReportPath(backupRoot);
  const DWORD error = FileOps().WriteWhole(place, text::ToNarrow(restart_record::EncodeReport(report), text::kUtf8));
  if (error != ERROR_SUCCESS) {
    GetLog()->WriteLog(L"RestartCheck: %s not written, system error %d", place.c_str(), static_cast<int>(error));
  }
}

}  // namespace

void CheckRestartWithLockHeld(const std::wstring& backupRoot) {
  const std::wstring record = RestartRecordPath(backupRoot);
  std::vector<File> files;
  switch (ReadRestartRecord(backupRoot, files)) {
    case RecordRead::kNone:
      return;
    case RecordRead::kUnreadable:
      GetLog()->WriteLog(L"RestartCheck: %s cannot be read, removed", record.c_str());
      // Removed so that later checks do not stumble over the same record again.
      FileOps().Delete(record);
      return;
    case RecordRead::kRead:
      break;
  }
  std::vector<std::wstring> paths;
  for (const File& file : files) {
    for (const std::wstring* path : {&file.installed, &file.newFile, &file.backup}) paths.push_back(*path);
  }
  const std::wstring outside = FirstPathOutside(paths);
  if (!outside.empty()) {
    const std::wstring aside = record + L".refused";
    const DWORD error = FileOps().MoveReplacing(record, aside);
    GetLog()->WriteLog(
        L"RestartCheck: %s names %s, outside the product's folders and the work folder: set aside as %s, "
        L"system error %d",
        record.c_str(), outside.c_str(), aside.c_str(), static_cast<int>(error));
    return;
  }
  // The list is read before the files are judged: while entries wait, old files are expected and
  // must not count as missed. If the list cannot be read, the record stays for a later check.
  std::vector<PendingMove> moves;
  const DWORD listError = ReadRestartList(&moves);
  if (listError != ERROR_SUCCESS) {
    GetLog()->WriteLog(L"RestartCheck: the restart list cannot be read, system error %d", static_cast<int>(listError));
    return;
  }
  const int count = static_cast<int>(files.size());
  // Not restarted yet.
  if (Pending(files, moves)) return;

  std::vector<FileNow> now = LookAt(files);
  std::vector<std::wstring> lines;
  std::wstring first;
  int missed = 0;
  // With three files of which only the first is new, missed becomes 2 and first is the second
  // file's path, which the report later gives the host.
  for (const FileNow& file : now) {
    if (file.installedNew) continue;
    ++missed;
    if (first.empty()) first = file.file->installed;
  }
  if (missed == 0) {
    GetLog()->WriteLog(L"RestartCheck: the restart replaced all %d files of the set", count);
    FileOps().Delete(record);
    return;
  }
  // Taken before any repair, so these lines tell what the restart left, not what the steps below
  // make of it.
  for (const FileNow& file : now) {
    lines.push_back(text::Format(L"RestartCheck: %s: %s", file.file->installed.c_str(), StateOf(file)));
  }

  HRESULT code = result::kRestartIncomplete;
  const wchar_t* outcome = L"brought to the new version";
  DWORD error = BringToNew(now);
  if (error != ERROR_SUCCESS) {
    // The failed way may have moved some files already, so the next one must decide on a fresh
    // look.
    now = LookAt(files);
    outcome = L"back to the old version";
    error = BringToOld(now);
  }
  bool keepRecord = false;
  if (error != ERROR_SUCCESS) {
    now = LookAt(files);
    code = result::kRestartStillMixed;
    outcome = L"mixed until the next restart, which replaces the rest";
    error = BringToNextRestart(now);
    // The record is kept only when the rest was scheduled again, because the check after the next
    // restart needs it.
    keepRecord = error == ERROR_SUCCESS;
  }
  std::wstring summary = text::Format(L"RestartCheck: %d files, %d not replaced by the restart: ", count, missed);
  summary += error == ERROR_SUCCESS
                 ? std::wstring(outcome)
                 : text::Format(L"not one version, system error %d", static_cast<int>(error));
  lines.push_back(summary);
  for (const std::wstring& line : lines) GetLog()->WriteLog(L"%s", line.c_str());
  // The code tells the host which case it was: kRestartIncomplete when the set became one version,
  // kRestartStillMixed when neither direct way worked, even if scheduling failed too.
  WriteReport(backupRoot, code, first, lines);
  if (!keepRecord) FileOps().Delete(record);
}

void ReportRestartOutcome(IStdUpdateCallback* callback) {
  const std::wstring backupRoot = BackupRoot();
  if (backupRoot.empty() || callback == nullptr) return;
  restart_record::Report report;
  const RecordRead read = ReadRestartReport(backupRoot, report);
  if (read == RecordRead::kNone) return;
  // Only the run that takes the report away tells it: once.
  if (FileOps().Delete(RestartReportPath(backupRoot)) != ERROR_SUCCESS || read != RecordRead::kRead) return;
  callback->OnUpdateError(enumUpdStatusDownloadIni, static_cast<HRESULT>(report.code), report.path.c_str());
}

}  // namespace engine
