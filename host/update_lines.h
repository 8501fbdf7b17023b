#pragma once
// How an update run is worded: the live progress line of a console, the
// status line of a log, one line per file and the run's summary.

#include <windows.h>

#include <string>

#include "host/update_run.h"

namespace host {

// Before the first stage and after the last the run as a whole is at work.
bool RunWideStatus(DWORD status);

// "library files  [####------]  downloading files  virus.lib"
std::wstring ProgressLine(const UpdateRun& run);
// "status: library files: downloading files (17%)", one per status report
// where there is no console.
std::wstring StatusLine(const UpdateRun& run);
// "replaced    virus.lib 2.0.0.5 -> C:\Orbil\Lib\virus.lib"
std::wstring FileLine(const UpdateRun& run, const FileRecord& record);
// The words of the outcome ("replaced", "kept", ...), and why a file was
// not updated: "not downloaded: the server answered HTTP status 404"; empty
// for a file updated.
std::wstring OutcomeWord(FileOutcome outcome);
std::wstring WhyNotUpdated(const UpdateRun& run, const FileRecord& record);
// "12.3 MB of 250.0 MB, 8.1 MB/s": how far the file in flight has come.
std::wstring TransferText(const Transfer& transfer);
// "received 62.5 MB of 250.0 MB of orbil.exe (25%, 8.1 MB/s)", a line a
// quarter where there is no console.
std::wstring TransferLine(const Transfer& transfer);
// "no answer from update.orbil.com for 10 s": a request of the run waits.
std::wstring SilenceLine(const std::wstring& host, DWORD seconds);
// "not enough room on C:\ for the update: it needs 20.0 MB there, 8.0 MB
// free, 12.0 MB missing": nothing was downloaded.
std::wstring DiskShortLine(const std::wstring& volume, unsigned long long needed, unsigned long long available);
// "update finished: 1 replaced, ..." for a run that ended so with result.
std::wstring SummaryLine(const UpdateRun& run, RunEnding ending, HRESULT result);

}  // namespace host
