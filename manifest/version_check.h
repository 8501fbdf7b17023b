#pragma once
// Whether a manifest file is newer than the one installed.

#include "manifest/file_entry.h"

namespace manifest {

class InstalledFiles;

// True when the installed file, entry.path joined with entry.fileName, is
// older than entry.version. A full library's installed version is the one
// the "flv" condition function reads (its header, else the registry); every
// other kind's is its version resource, as "fbv" reads it. A file that
// cannot be read counts as 0.0.0.0. With installed, the walk's snapshot of
// the installation answers (see installed_files.h).
bool CmpDownloadFileVersion(const FileEntry& entry, InstalledFiles* installed = nullptr);

}  // namespace manifest
