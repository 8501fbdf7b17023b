#include "transfer/content_length.h"

namespace transfer {

bool ParseContentLength(const std::wstring& text, uint32_t* length) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
    if (value > UINT32_MAX) return false;  // checked every digit, so the sum cannot wrap
  }
  *length = static_cast<uint32_t>(value);
  return true;
}

}  // namespace transfer
