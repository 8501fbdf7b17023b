#pragma once
// What the host says about the restart, beside the runs: a program set of
// this installation that waits in the system's list for the next restart
// (read from the system's own list, PendingFileRenameOperations), and the
// component's report, at the start of a run, of a restart that did not
// replace the whole set. That report is no failure of the run that carries
// it.

#include <windows.h>

#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/output.h"

namespace host {

// True, with its line printed, when code is the component's report of the
// last restart (path: the first file the restart did not replace).
bool PrintRestartReport(Output& output, HRESULT code, const std::wstring& path);

// The line for the files below folder that the system's list moves at the
// next restart; empty when none.
std::wstring PendingRestartLine(const std::wstring& folder);

// Before a command that runs updates: that line, for the host's own
// installation, when there is one.
void ShowPendingRestart(Command command, Output& output);

}  // namespace host
