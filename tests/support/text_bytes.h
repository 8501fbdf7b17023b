#pragma once
// Text helpers for fixtures and failure messages. Pure, so native tests use
// them too.

#include <cstdio>
#include <string>

namespace testsupport {

// Wide text shown in a failure message: printable ASCII as it is, every other
// code unit as <hex>.
inline std::string Visible(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    const auto unit = static_cast<unsigned>(c);
    if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof(buffer), "<%x>", unit);
      out += buffer;
    }
  }
  return out;
}

// The bytes of a text in UTF-16 little-endian, without a marker.
inline std::string Utf16Le(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(static_cast<unsigned>(c) & 0xFF));
    out.push_back(static_cast<char>((static_cast<unsigned>(c) >> 8) & 0xFF));
  }
  return out;
}

}  // namespace testsupport
