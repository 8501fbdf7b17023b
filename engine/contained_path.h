#pragma once
// Whether a path stays inside a folder, told from its text alone: the test
// made before the component writes, moves or deletes at a path it has
// built from a manifest's names (a download or backup place), or read from
// a file it keeps (the program set's journal). Pure text work, no
// windows.h.

#include <string>

namespace engine {

// True when path is plain and lies below folder (plain too): a full path
// with a drive ("C:\..."), "\" between its elements and nowhere else at
// the end, no element empty, "." or "..", none ending in a dot or a blank,
// no ":" after the drive's and none of the characters a file name cannot
// hold. Such a path means what it says: the system resolves no part of it
// elsewhere. Letters compare without ASCII case; path must be longer than
// folder (the folder itself is not below it).
bool IsPlainPathUnder(const std::wstring& path, const std::wstring& folder);

}  // namespace engine
