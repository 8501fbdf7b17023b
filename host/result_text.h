#pragma once
// Short meanings of the result codes and system errors the component
// reports, for one line of output.

#include <windows.h>

#include <string>

namespace host {

// "0x80070005" (8 upper-case hexadecimal digits).
std::wstring HexCode(HRESULT code);

// What a result code means, without the code: "the server answered HTTP
// status 404 (Not Found)", "connection failed: the server name could not be
// resolved (system error 12007)", "cancelled".
std::wstring ResultMeaning(HRESULT code);

// "0xA0060194: the server answered HTTP status 404 (Not Found)".
std::wstring DescribeResult(HRESULT code);

// A system error as the system words it, on one line: "system error 32:
// The process cannot access the file because it is being used by another
// process."
std::wstring DescribeSystemError(DWORD error);

}  // namespace host
