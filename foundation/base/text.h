#pragma once
// Text conventions: wide (UTF-16) strings throughout; narrow text only at the
// edges (files in an ANSI code page, condition expressions, exported names).

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <string>

namespace text {

constexpr UINT kUtf8 = CP_UTF8;
constexpr UINT kThreadAnsi = CP_THREAD_ACP;

// Converts count bytes (or up to the terminating zero when count is npos) in
// the given code page. Raises result::HresultError with the system error when
// the conversion fails for another reason than buffer size.
std::wstring ToWide(const char* bytes, std::size_t count, UINT codePage);
std::wstring ToWide(const std::string& narrow, UINT codePage);

std::string ToNarrow(const wchar_t* wide, std::size_t count, UINT codePage);
std::string ToNarrow(const std::wstring& wide, UINT codePage);

// printf-style formatting with the Microsoft conventions of the CRT: in a
// wide format "%s" takes a wide string, "%I64u" a 64-bit unsigned number.
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);

// White space as iswspace sees it.
std::wstring Trim(const std::wstring& value);

// Upper case as the file system and the registry fold names for comparing
// them (the invariant locale), not as a user's locale does.
std::wstring UpperAsFileSystem(const std::wstring& text);

// A nul-terminated copy for APIs that write into a buffer and report
// nothing about its length.
std::wstring FromBuffer(const wchar_t* buffer, std::size_t capacity);

}  // namespace text
