#pragma once
// Names a person reads for the numbers the component reports.

#include <windows.h>

#include <string>

namespace host {

// "downloading files" for status 3; "status 12" for a number the component
// does not define.
std::wstring StatusName(DWORD status);
// "enumUpdStatusDownloadFiles": the header's own name, for --verbose.
std::wstring StatusEnumName(DWORD status);
// "library files" (0), "program files" (1).
std::wstring StageName(DWORD type);
// "back up", "move into place", "replace at the next restart".
std::wstring ReplaceStepName(DWORD step);
// "full library", "program file", ...
std::wstring FileKindName(DWORD kind);
// a.b.c.d from the halves the virus library report carries.
std::wstring VersionFromHalves(DWORD high, DWORD low);

}  // namespace host
