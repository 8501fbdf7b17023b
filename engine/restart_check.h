#pragma once
// The check after the restart: a set that was deferred to the restart
// (restart_record.h) is compared with what is installed once the system's
// list no longer holds its entries, at the worker thread's start and at the
// start of every run, with the program set's lock held, before anything
// else touches the set.
//
// Every file in its new version: one log line, and the record goes. A set
// the restart left mixed (an entry lost, a file locked at boot, a move that
// failed) is brought to one version: the new files moved in now, or else
// the old ones back from the backups, whichever the files at hand allow;
// when neither can be done now (files in use both ways), what the restart
// did not replace is scheduled for the next one and the record stays. A
// log line names each file and one says what was done; the next run tells
// the host once (ReportRestartOutcome).

#include <windows.h>

#include <string>

#include "engine/std_update_callback.h"

namespace engine {

// For the set under backupRoot, with its lock held by the caller.
void CheckRestartWithLockHeld(const std::wstring& backupRoot);

// What the check found after the last restart, once: OnUpdateError with
// status 1, kRestartIncomplete (brought to one version) or
// kRestartStillMixed (it waits for the next restart), and the first file
// the restart did not replace. Nothing when there is nothing to tell, or no
// callback.
void ReportRestartOutcome(IStdUpdateCallback* callback);

}  // namespace engine
