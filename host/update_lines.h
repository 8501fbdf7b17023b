#pragma once
// How an update run is worded: the live progress line of a console, the
// status line of a log, one line per file and the run's summary.

#include <windows.h>

#include <string>

#include "host/update_run.h"

namespace host {

// "library files  [####------]  downloading files  virus.lib"
std::wstring ProgressLine(const UpdateRun& run);
// "status: library files: downloading files (17%)", one per status report
// where there is no console.
std::wstring StatusLine(const UpdateRun& run);
// "replaced    virus.lib 2.0.0.5 -> C:\Orbil\Lib\virus.lib"
std::wstring FileLine(const UpdateRun& run, const FileRecord& record);
// "update finished: 1 replaced, ..." for a run that ended so with result.
std::wstring SummaryLine(const UpdateRun& run, RunEnding ending, HRESULT result);

}  // namespace host
