/*
 * Builds the places of one entry by joining text, with no check that a group or name stays inside
 * its folder. A caller must therefore put the paths through the containment test before touching a
 * file at them. The rest finds the backup root and reduces raw file errors to simple answers.
 */
#include "engine/entry_paths.h"

#include <windows.h>

#include "engine/contained_path.h"
#include "engine/file_operations.h"
#include "foundation/files/path_string.h"
#include "product/work_folder.h"

namespace engine {

std::wstring GroupDownloadFolder(const UpdRunContext& run, const manifest::FileEntry& entry) {
  return path::Join(run.downloadFolder, entry.group);
}

EntryPaths PathsOf(const UpdRunContext& run, const std::wstring& backupRoot, const manifest::FileEntry& entry) {
  EntryPaths paths;
  paths.newFile = path::Join(GroupDownloadFolder(run, entry), entry.targetName);
  paths.installed = path::Join(entry.path, entry.targetName);
  paths.backupFolder = path::Join(backupRoot, entry.group);
  paths.backupFile = path::Join(paths.backupFolder, entry.targetName);
  return paths;
}

bool StaysInPlace(const UpdRunContext& run, const std::wstring& backupRoot, const EntryPaths& paths) {
  // The installed place is not tested: it is built from the entry's own path, not from either
  // root.
  return IsPlainPathUnder(paths.newFile, run.downloadFolder) && IsPlainPathUnder(paths.backupFile, backupRoot);
}

std::wstring BackupRoot() {
  std::wstring work;
  return SUCCEEDED(folders::WorkFolder(&work)) ? path::Join(work, L"update") : std::wstring();
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD RemoveEarlierBackup(const std::wstring& backupFile) {
  const DWORD error = FileOps().Delete(backupFile);
  // A missing group folder gives ERROR_PATH_NOT_FOUND and counts as gone too; ERROR_ACCESS_DENIED,
  // say, is passed on.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
}

}  // namespace engine
