#pragma once
// An update run as --json gives it: one JSON object a line per event, from
// the same reading of the component's reports as the text
// (host/update_run.h): statuses, the file in flight, the files offered and
// those whose download failed, one object per file at the end of a stage,
// and the run's summary.

#include <windows.h>

#include <string>

#include "host/update_run.h"

namespace host {

std::wstring RunStartedJson();
std::wstring StatusJson(const UpdateRun& run);
std::wstring TransferJson(const Transfer& transfer);
std::wstring SilenceJson(const std::wstring& host, DWORD seconds);
std::wstring DiskShortJson(const std::wstring& volume, unsigned long long needed, unsigned long long available);
std::wstring OfferedJson(const std::wstring& url, const std::wstring& fileName, DWORD kind, const std::wstring& version,
                         DWORD size, const std::wstring& path);
std::wstring DownloadFailedJson(const std::wstring& url, HRESULT code);
std::wstring FileJson(const UpdateRun& run, const FileRecord& record);
std::wstring SummaryJson(const UpdateRun& run, RunEnding ending, HRESULT result);

// "done", "restart pending", "files not updated", "no update", "failed", "cancelled".
std::wstring EndingName(RunEnding ending);

}  // namespace host
