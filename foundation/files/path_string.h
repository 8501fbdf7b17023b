#pragma once
// Path string helpers on wide strings with "\" as the separator. Pure text
// work, no file system access, so they also build and run natively.

#include <cstddef>
#include <string>

namespace path {

// Characters of the root prefix: "\\?\UNC\" 8, "\\?\" 4, a UNC "\\" 2, else 0.
std::size_t SkipRootPrefix(const std::wstring& path);

bool IsUnc(const std::wstring& path);

// "\" alone, "\\server" or "\\server\share" with nothing more, or a drive
// root "C:\" (optionally behind "\\?\").
bool IsRoot(const std::wstring& path);

// base + "\" + tail, with the tail's leading and the base's trailing
// separators folded into one; an empty tail leaves the base unchanged.
std::wstring Join(const std::wstring& base, const std::wstring& tail);

// Removes one trailing "\" unless the path is a root.
void RemoveTrailingSeparator(std::wstring& path);

// Cuts the last element; reports whether the path changed.
bool RemoveLastElement(std::wstring& path);

// The last element of the path as the shell's file-name lookup
// (PathFindFileNameW) gives it: the text after the last "\", "/" or drive
// colon that a name follows. "C:\a\x.dll" gives "x.dll", "C:\a\folder\"
// gives "folder\", "C:\" gives "C:\".
std::wstring FileNamePart(const std::wstring& path);

}  // namespace path
