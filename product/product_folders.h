#pragma once
// The product's folders. Each is created, with its parents, when it is asked
// for; a folder that cannot be created is returned all the same, and the
// operation that uses it then fails in its own way.

#include <string>

namespace folders {

std::wstring ComponentFolder();  // where this component's own module lies
std::wstring HostFolder();       // where the host executable lies
std::wstring HostExecutablePath();

std::wstring DataRoot();      // %LOCALAPPDATA%\Orbil, or <component>\AppData when portable
std::wstring ConfigFolder();  // <data root>\Config
std::wstring DataFolder();    // <data root>\Data
std::wstring LogFolder();     // <data root>\Data\Log
std::wstring LibFolder();     // <host>\Lib
std::wstring ModFolder();     // <host>\Mod
std::wstring TempFolder();    // the system's temporary path

// "zpd.ini" beside the component asks for the portable layout.
bool IsPortableLayout();

// "zpd.ini" beside the component: the settings file.
std::wstring SettingsFilePath();

// Creates path and its parents; failures are ignored.
void CreateFolderTree(const std::wstring& path);

// A tool that looks at an installation other than its own (the release
// tool's dry run) names that installation's program folder here before it
// asks anything: HostFolder() and the folders below it (Lib, Mod) then
// answer for that installation, and no folder lookup creates anything from
// then on. The process's own executable path is not changed. Not exported
// from the DLL; the component never calls it.
void InspectInstallation(const std::wstring& programFolder);

// The portable flag is read once per process; tests that write "zpd.ini"
// make it be read again.
void ForgetPortableFlagForTest();

}  // namespace folders
