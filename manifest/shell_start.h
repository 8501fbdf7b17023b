#pragma once
// The one place where an action starts a program through the shell. Tests
// put a recorder in its place to see what would be started without starting
// it; everything else goes to ShellExecuteW.

#include <windows.h>

namespace shellstart {

using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND window, const wchar_t* verb, const wchar_t* file,
                                          const wchar_t* parameters, const wchar_t* folder, INT show);

// ShellExecuteW, or what a test put in its place.
HINSTANCE Start(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, const wchar_t* folder, INT show);

// Null restores ShellExecuteW. Call it only while no action runs.
void OverrideForTest(ShellExecuteFn start);

}  // namespace shellstart
