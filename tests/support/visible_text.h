#pragma once
// Wide text shown in a failure message: printable ASCII as it is, every other
// code unit as <hex>. Pure, so native tests use it too.

#include <cstdio>
#include <string>

namespace testsupport {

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

}  // namespace testsupport
