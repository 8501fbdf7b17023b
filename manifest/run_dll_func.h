#pragma once
// The DLL call of an action: an exported function of a DLL, called in the C
// calling convention as
//   int __cdecl function(const wchar_t* value, DWORD byteSize)
// with a wide text and its size in bytes without the terminating zero.

#include <string>

// Loads the DLL at dllPath by that full path, calls functionName with value
// and unloads the DLL again, writing what it did to the log. Always -1:
// callers learn nothing from it. The caller checks the DLL's publisher
// first and holds it (TrustedFile) across the call.
int RunDllFunc(const std::wstring& value, const std::wstring& functionName, const std::wstring& dllPath);
