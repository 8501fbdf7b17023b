#pragma once
// What a set deferred to the restart is to be once the machine has started
// again, kept in the backup root beside the journal: "programset.restart",
// each file's installed, download and backup paths with the size, CRC-32
// and (in a build for signed releases) SHA-256 of its new and its old
// version (restart_record_text.h). The system carries the moves out at the
// restart unchecked, and may lose one (an entry taken out of its list, a
// file locked at boot, a move that failed); the check after the restart
// (restart_check.h) compares what is installed with this record. What that
// check found and did waits as "programset.restart.failed" until a run has
// told the host. Both are written whole through the file operations.

#include <windows.h>

#include <string>
#include <vector>

#include "engine/restart_record_text.h"
#include "engine/upd_run_context.h"

namespace engine {

std::wstring RestartRecordPath(const std::wstring& backupRoot);
std::wstring RestartReportPath(const std::wstring& backupRoot);

// Where one file of a set that waits for the restart lies.
struct WaitingFile {
  std::wstring installed;
  std::wstring newFile;
  std::wstring backup;
};

// What the file at path is now: its size, CRC-32 and, in a build for
// signed releases, SHA-256; absent when there is no file. False when there
// is one that cannot be read (in use without sharing, say).
bool VersionOf(const std::wstring& path, restart_record::Version* version);

// Whether the file at path is that version (no file, when it is absent);
// a file that cannot be read is no version.
bool IsRecordedVersion(const std::wstring& path, const restart_record::Version& version);

// Records files, with their versions as they are now (the new one at its
// download place, the old one installed), as waiting for the restart,
// beside the files of a set recorded before that they do not name: 0 or
// the system error.
DWORD RecordRestart(const std::wstring& backupRoot, const std::vector<WaitingFile>& files);

// Schedules each file's new version to replace the installed one at the
// next restart, exactly one entry each: earlier entries of these files
// are taken out first. When one cannot be scheduled none of them stays
// scheduled, and the system error is returned. Under the restart list's
// turn.
DWORD ScheduleWholeForRestart(const std::vector<WaitingFile>& files);

enum class RecordRead { kNone, kRead, kUnreadable };

RecordRead ReadRestartRecord(const std::wstring& backupRoot, std::vector<restart_record::File>& files);
RecordRead ReadRestartReport(const std::wstring& backupRoot, restart_record::Report& report);

// Before a run fetches its program files: a set that waits for the
// restart and shares a file with this run's is taken back (every entry of
// it out of the system's list, its record gone), and so is every entry
// that names one of this run's download places, left by an earlier run:
// a file arriving there would arm it again, whatever became of the rest of
// its set. The set stays as it is now, old; its new files stay where they
// wait, for this run to find. Under the program set's lock and the
// restart list's turn, waiting for each as run.stopSource allows.
// S_OK, or the failure, and then nothing was fetched (run.failedUrl set).
HRESULT TakeBackWaitingSet(UpdRunContext& run);

}  // namespace engine
