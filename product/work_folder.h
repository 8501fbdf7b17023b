#pragma once
// The work folder: where update runs keep what they download (below
// "ORBIL\update": manifests, and the files that wait there to be installed
// or replaced at the next restart), the backups of replaced files, and the
// program set's journal and lock (below "update"). Whatever lies there is
// installed, put back or scheduled by the component, so only the account
// the component runs under may write it.
//
// - A process that is elevated, or runs as the system account, writes where
//   users cannot: it uses a folder it makes itself, owned by the
//   Administrators and writable by the system account and the
//   Administrators alone (nothing inherited from above). In the normal
//   layout that is the machine's program data, "%ProgramData%\OrbilUpdate":
//   the normal data root lies in the user's own profile, which the user's
//   programs that are not elevated can write. A portable installation keeps
//   its own beside its data, "<component folder>\AppData\Update", so that
//   two installations on one machine never take each other's downloads,
//   backups or journal.
//   A folder found there already is used only when it is a folder of its
//   own (not a reparse point leading elsewhere), owned as the component's
//   own folders are (or by the system account or the Administrators), and
//   writable by nobody else. One a user made first is not used: it is
//   moved aside ("<folder>.refused-<n>-<n>", never looked into again) and
//   the component makes its own, with a log line ("WorkFolder: <folder> is
//   not used: <reason>; moved aside as <aside>"). Only when it cannot be
//   moved, or is made again each time it is, does the run fail with
//   kWorkFolderRefused (foundation/base/result.h), the log saying why.
// - A process that is not elevated keeps the user's temporary folder: it
//   has no more rights than its user, so there is nothing to keep the user
//   from.
//
// Follow-up work that keeps state between runs (partial downloads, records
// for the restart) belongs here too, for the same reason.

#include <windows.h>

#include <string>
#include <vector>

namespace folders {

// The work folder, made when missing: S_OK with *folder set, or
// kWorkFolderRefused with *folder naming the folder that is not used (the
// log line says why). Asked again by every run, so a folder that appears
// or changes meanwhile is judged anew.
HRESULT WorkFolder(std::wstring* folder);

// The machine-wide folder of an elevated process, "%ProgramData%\OrbilUpdate"
// (the normal layout's work folder), made and judged as the work folder is,
// whatever the layout: what the product's elevated processes share across
// installations (the turn at the system's restart list) lies there.
// kWorkFolderRefused without a log line for a process that is not elevated,
// with one for a folder that is not used.
HRESULT MachineFolder(std::wstring* folder);

// Where the processes of the installation whose component lies in
// componentFolder keep their work folder: the place an elevated one uses
// (its own, for a portable installation, else the machine's), then the
// user's temporary folder of one that is not. For tools that look at an
// installation from outside; nothing is made or judged.
std::vector<std::wstring> WorkFolderPlaces(const std::wstring& componentFolder);

// True when the work folder is the one a process that is elevated (or runs
// as the system account) makes for itself, or a test's; false when it is the
// user's temporary folder.
bool WorkFolderIsProtected();

// The descriptor the work folder is made with, in the system's security
// descriptor language.
extern const wchar_t kWorkFolderDescriptor[];

// Tests only: the work folder is folder, used as it is, until an empty
// folder is set again; answers the folder set before. Not exported from
// the DLL.
std::wstring SetWorkFolderForTest(const std::wstring& folder);

}  // namespace folders
