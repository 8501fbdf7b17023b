#pragma once
// In a build that requires signed programs, a downloaded file that the
// system can load or start (an .exe, .dll, .sys, .ocx, .scr, a script, an
// installer package, ...) replaces or joins the installed files only when
// it carries the signature of a trusted publisher, whatever kind of entry
// brought it: a library or difference file, a program file or variant, a
// hotfix. The type is told by the name the file system gives the installed
// file: trailing dots and blanks dropped, a short name expanded to the long
// name of the file it names, letters compared as the file system compares
// them.

#include <windows.h>

#include <string>

#include "manifest/file_entry.h"

namespace engine {

// The installed file's name as the file system takes it, in upper case:
// "core.dll. " gives "CORE.DLL", and "CORE~1.DLL" the long name of the
// file at the entry's place when there is one.
std::wstring CanonicalTargetName(const manifest::FileEntry& entry);

// True when the name ends in one of the types the system loads or starts.
bool IsExecutableName(const std::wstring& canonicalName);

// True when the entry's file must pass the publisher check in this build.
bool NeedsTrustedSigner(const manifest::FileEntry& entry);

// S_OK when the file need not or does pass; kProgramNotTrusted
// (foundation/base/result.h) otherwise, with a log line.
HRESULT CheckDownloadedProgram(const manifest::FileEntry& entry, const std::wstring& downloadedPath);

}  // namespace engine
