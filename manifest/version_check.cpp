#include "manifest/version_check.h"

#include "foundation/path_string.h"
#include "manifest/condition_function_compare.h"
#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "manifest/installed_files.h"
#include "manifest/version_value.h"

namespace manifest {

bool CmpDownloadFileVersion(const FileEntry& entry, InstalledFiles* snapshot) {
  const std::wstring installedPath = path::Join(entry.path, entry.fileName);
  const bool library = entry.kind == kFileFullLibrary;
  const std::uint64_t installed =
      snapshot != nullptr ? (library ? snapshot->LibraryVersion(installedPath) : snapshot->ProgramVersion(installedPath))
                          : (library ? InstalledLibraryVersion(installedPath) : ReadFileVersion(installedPath));
  return CompareVersion(installed, L"<", ParseVersion(entry.version)) != 0;
}

}  // namespace manifest
