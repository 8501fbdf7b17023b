#pragma once
// The product version that every check reports to the update server: the
// "ProductVersion" text of "zpdver.dll" beside the host executable, written
// back as four numbers.

#include <string>

constexpr wchar_t kProductVersionLibrary[] = L"zpdver.dll";

// "a.b.c.d" from the library at path; "0.0.0.0" when the file, its version
// resource or the string is missing.
std::wstring ProductVersionOf(const std::wstring& path);

// The version of the host folder's "zpdver.dll".
std::wstring ProductVersion();

// Tests only: look for "zpdver.dll" in folder (an empty folder means the host
// folder again).
void UseProductVersionFolderForTest(const std::wstring& folder);
