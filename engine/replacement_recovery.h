#pragma once
// Bringing back a program set that a replacement left half-way, when the
// process or the machine stopped between two of its file operations. The
// journal (replacement_journal.h) names every file of the set with its old
// and its new version; what each file is now decides, not what the journal
// says was done last, so a step that happened without its line, or a line
// lost with the machine, misleads nothing.
//
// A set stopped before any of its files was refused goes back to the old
// version (from the backups), keeping the new files at their download places
// for the next run. A set that had begun to wait for the restart is made to
// wait whole: every file old now, every new file at its download place and
// scheduled (one entry each, and recorded for the check after the
// restart); after a restart that replaced part of it, the rest is moved in.
// A set brought to one version otherwise has its entries taken out of the
// restart list.
// When that cannot be done the other way is tried: all old (the new files
// removed, so that the restart replaces nothing), or all new now. A set that
// is one version already only loses its journal. Each recovery writes one
// log line. A journal that cannot be read is logged and left alone, never
// guessed at; the next replacement writes its own in its place. A journal
// that names a path outside the product's folders (program folder,
// component folder, data root) and the work folder, or a path that is not
// plain (engine/contained_path.h), was not written by a replacement: it is
// set aside ("programset.journal.refused") with a log line, and nothing is
// done.

#include <windows.h>

#include <string>

namespace engine {

// For the backup root of this process (BackupRoot()): run before a run
// touches the set, and when the worker thread starts. Nothing happens while
// another replacement of the set runs. S_OK when the set is one version (or
// there is no journal, or one that cannot be read); the system error when a
// journal stays because its set could not be brought back. A set that is
// one version is then checked against its record for the restart, if one
// waits (restart_check.h).
HRESULT RecoverInterruptedReplacement();

// The same for the set under backupRoot, with the replacement lock
// (replacement_lock.h) held by the caller: the journal, then the restart
// check.
HRESULT MendWithLockHeld(const std::wstring& backupRoot);

}  // namespace engine
