#pragma once
// Narrow text from the component's parsers and tables (in the thread's ANSI
// code page, as the component reads it) for the tool's wide output.

#include <string>

#include "foundation/base/text.h"

namespace release {

// Empty when the text cannot be converted: a message is then shorter, never
// the reason the tool fails.
inline std::wstring ThreadAnsiToWide(const std::string& narrow) {
  try {
    return text::ToWide(narrow, text::kThreadAnsi);
  } catch (...) {
    return std::wstring();
  }
}

}  // namespace release
