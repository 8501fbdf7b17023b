#pragma once
// In a build for signed releases the manifest is signed, and it pins every
// file it names with a SHA-256 ("sha256" beside "crc"): a downloaded file,
// or one found current from an earlier run, is installed only when its bytes
// have that digest. A mirror that holds the files therefore cannot swap them
// for others of the same size.

#include <windows.h>

#include <string>

#include "manifest/file_entry.h"

namespace engine {

// S_OK when the build does not sign releases, or when the file at path has
// the entry's SHA-256; kFileNotAsSigned (foundation/base/result.h) with a log line
// when it differs or the entry names none.
HRESULT CheckSignedContent(const manifest::FileEntry& entry, const std::wstring& path);

}  // namespace engine
