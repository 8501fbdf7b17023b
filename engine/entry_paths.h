#pragma once
// Where one file of a run lies at each step: downloaded, installed, and
// backed up. The download stage puts a file at its download place; the
// replacement stages find it there.

#include <windows.h>

#include <string>

#include "engine/upd_run_context.h"
#include "manifest/file_entry.h"

namespace engine {

// The download folder of the run joined with the entry's group.
std::wstring GroupDownloadFolder(const UpdRunContext& run, const manifest::FileEntry& entry);

struct EntryPaths {
  std::wstring newFile;       // download folder \ group \ targetName
  std::wstring installed;     // path \ targetName
  std::wstring backupFolder;  // backup root \ group
  std::wstring backupFile;    // backup folder \ targetName
};

// The paths of one entry, below backupRoot (the work folder joined with
// "update").
EntryPaths PathsOf(const UpdRunContext& run, const std::wstring& backupRoot, const manifest::FileEntry& entry);

// The entry's download place below the run's download folder and its
// backup below the backup root, whatever its group and name say: a name
// that would lead out of them ("..\x") is not one to write, move or delete
// at.
bool StaysInPlace(const UpdRunContext& run, const std::wstring& backupRoot, const EntryPaths& paths);

// The work folder (product/work_folder.h) joined with "update": backups of
// replaced files, the program set's journal and its lock. Empty when the
// work folder is refused.
std::wstring BackupRoot();

bool FileExists(const std::wstring& path);

// Deletes the backup an earlier run left at backupFile: 0 when it is gone
// (or was never there), else the system error of the delete.
DWORD RemoveEarlierBackup(const std::wstring& backupFile);

}  // namespace engine
