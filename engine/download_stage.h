#pragma once
// The download stage of each stage of a run: every file of one list comes
// down as a pack into the run's download folder, below its group, unless a
// file with the entry's size and CRC-32 is there already. A file that fails
// is reported and the stage goes on; only a refused status report ends it,
// or a download stopped through the run's stop source: that file is no
// failure (nothing reported, its group stays), nothing of it is left at its
// place, and the stage ends at once with 0xA0070005. The entries of the
// stage's kinds that the manifest walk refused are reported first, each as
// a failed file (the program stage with 0xA0070016, failing its group).

#include <windows.h>

#include <string>

#include "engine/upd_run_context.h"
#include "manifest/file_entry.h"

namespace engine {

// The library list: a failed file is reported with 0x80004005, or with
// kFileNotAsSigned when it is not the file the signed manifest pins. Status
// 3 after each file, progress 10 to 40. Returns 0 or 0xA0070005.
HRESULT GetDownloadFile(UpdRunContext& run);

// The program list: a failed file is reported with its own code and its
// group goes into run.failedGroups, so that the group's other files are
// neither fetched nor replaced. Update-pack items are passed over. Status 3
// after each file, progress 60 to 90. Returns 0 or 0xA0070005.
HRESULT DownloadBinFiles(UpdRunContext& run);

// Builds folder joined with the entry's targetName into *path; true when
// that file exists with the entry's size and CRC-32 (a CRC text of exactly
// 8 characters).
bool IsLocalFileCurrent(const std::wstring& folder, const manifest::FileEntry& entry, std::wstring* path);

}  // namespace engine
