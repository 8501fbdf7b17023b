#pragma once
// A rename through a handle already open on the file or folder: what is
// renamed is what the handle was checked on, whatever the name leads to by
// now.

#include <windows.h>

#include <string>

// ERROR_SUCCESS, or the system error. The handle needs DELETE access; to is
// a full path on the same volume. With replaceExisting, a file at to is
// replaced.
DWORD RenameByHandle(HANDLE file, const std::wstring& to, bool replaceExisting);
