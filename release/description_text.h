#pragma once
// The text of release.ini: UTF-8, with or without a byte order mark, as a
// release engineer's editor writes it. Whatever else it holds (bytes that
// are no UTF-8, a UTF-16 file) is refused, naming the line, rather than
// read in some code page and carried into the manifest garbled.

#include <string>

#include "release/problem.h"

namespace release {

bool ReadDescriptionText(const std::wstring& path, std::wstring* text, Problem* problem);

// The offset of the first byte that does not belong to well-formed UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF), or npos.
std::size_t FirstNonUtf8Byte(const std::string& bytes);

}  // namespace release
