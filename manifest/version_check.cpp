/*
 * Compares the version of an installed file with the one an entry offers and reports the outcome
 * to the thread's observer, if there is one. The installed version comes from the snapshot when
 * the caller passes one, else from the file functions directly.
 */
#include "manifest/version_check.h"

#include "foundation/files/path_string.h"
#include "manifest/condition_function_compare.h"
#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "manifest/installed_files.h"
#include "manifest/version_value.h"
#include "manifest/walk_observer.h"

namespace manifest {

bool CmpDownloadFileVersion(const FileEntry& entry, InstalledFiles* snapshot) {
  const std::wstring installedPath = path::Join(entry.path, entry.fileName);
  const bool library = entry.kind == kFileFullLibrary;
  const std::uint64_t installed =
      snapshot != nullptr ? (library ? snapshot->LibraryVersion(installedPath) : snapshot->ProgramVersion(installedPath))
                          : (library ? InstalledLibraryVersion(installedPath) : ReadFileVersion(installedPath));
  // Text that does not start with a number, or has a part above 65535, is offered as 0.0.0.0.
  const std::uint64_t offered = ParseVersion(entry.version);
  const bool older = CompareVersion(installed, L"<", offered) != 0;
  if (WalkObserver* observer = CurrentWalkObserver()) {
    VersionReport report;
    report.source = L"file";
    report.kind = entry.kind;
    report.path = installedPath;
    report.installed = installed;
    report.op = L"<";
    report.offered = offered;
    // Passes on the result already computed, so watching does not change the decision.
    report.holds = older;
    observer->OnVersion(report);
  }
  return older;
}

}  // namespace manifest
