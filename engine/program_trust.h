#pragma once
// In a build that requires signed programs, a downloaded program file (an
// .exe, .dll or .sys of a program or hotfix entry) replaces its installed
// copy only when it carries the signature of a trusted publisher, checked
// where it was downloaded.

#include <windows.h>

#include <string>

#include "manifest/file_entry.h"

namespace engine {

// True when the entry's file must pass the publisher check in this build.
bool NeedsTrustedSigner(const manifest::FileEntry& entry);

// S_OK when the file need not or does pass; kProgramNotTrusted
// (foundation/base/result.h) otherwise, with a log line.
HRESULT CheckDownloadedProgram(const manifest::FileEntry& entry, const std::wstring& downloadedPath);

}  // namespace engine
