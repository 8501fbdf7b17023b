#pragma once
// Moving downloaded files to their installed places, keeping the previous
// version of each as a backup under the temporary folder's "update" folder.
// Library files are replaced one by one; program files as one set, either
// all now or all at the next restart, so that the program never runs with a
// mixture of old and new files. Every step is reported through the run's
// callback (OnReplaceFile, OnFileReplaced).

#include <windows.h>

#include <string>

#include "engine/upd_run_context.h"
#include "manifest/file_entry.h"

namespace engine {

// The library list. Failures are reported per file; a file that cannot be
// replaced keeps its old version. Returns 0.
HRESULT UpdateLibFiles(UpdRunContext& run);

// The program list: 0 when every file was replaced now, 1 when the whole
// set waits for the next restart (always so when run.programSetToRestart is
// set, with nothing replaced now). When a backup left by an earlier run can
// be neither deleted nor renamed, the files this run replaced are put back,
// nothing is scheduled and the system error is returned, so that the next
// run tries again with the set intact.
HRESULT UpdateBinFiles(UpdRunContext& run);

// A name for a file in backupFolder that no other file has: the local time
// as "YYYY-MM-DD-hh-mm-ss_vupfile", handed to the system's temporary-name
// function when the folder exists (its answer, without the folder), else
// the text itself.
std::wstring MakeBackupTempName(const std::wstring& backupFolder);

// Records the entry's version as the installed library version: a string
// value named after its fileName under SOFTWARE\Orbil\update (rewritten for
// the partner build) of HKEY_LOCAL_MACHINE. False when it cannot be written.
bool RecordLibraryVersion(const manifest::FileEntry& entry);

// The host's view of one step of a replacement.
void ReportReplaceStep(UpdRunContext& run, const std::wstring& installed, const manifest::FileEntry& entry,
                       DWORD step, DWORD error);
void ReportFileReplaced(UpdRunContext& run, const std::wstring& installed, const manifest::FileEntry& entry);

}  // namespace engine
