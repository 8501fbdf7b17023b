#pragma once
// The Content-Length of a response, read from the header's text. The stacks'
// own number conversion reads "abc" as 0 and "5abc" as 5; here only a
// length written as ASCII digits counts. Pure: no system calls.

#include <cstdint>
#include <string>

namespace transfer {

// True, with *length set, when text is one or more ASCII digits whose value
// fits 32 bits; false for anything else (signs, blanks, hexadecimal,
// escapes, an empty value).
bool ParseContentLength(const std::wstring& text, uint32_t* length);

}  // namespace transfer
