#pragma once
// Whether a path stays inside a folder, told from its text alone: the test
// made before the component writes, moves or deletes at a path it has
// built from a manifest's names (a download or backup place), or read from
// a file it keeps (the program set's journal). Pure text work, no
// windows.h.

#include <string>

namespace engine {

// True when path and folder are plain and path lies below folder. Plain: a
// full path with a drive ("C:\..."), elements separated by "\" alone, none
// of them empty or made of dots and blanks only ("..", "..."), none a
// device name (CON, NUL, COM1, ... with or without an extension), no ":"
// after the drive's, and none of the characters a file name cannot hold.
// The system resolves no part of such a path outside the folder it names.
// Letters compare without ASCII case; the folder itself is not below it.
bool IsPlainPathUnder(const std::wstring& path, const std::wstring& folder);

}  // namespace engine
