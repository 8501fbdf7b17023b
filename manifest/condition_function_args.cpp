/*
 * Cuts condition arguments into fields and numbers and reports no errors, so callers must check
 * the field count before indexing.
 */
#include "manifest/condition_function_args.h"

std::vector<std::wstring> SplitLocation(const std::wstring& location) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  while (start < location.size()) {
    const std::size_t end = location.find(L':', start);
    const std::size_t stop = end == std::wstring::npos ? location.size() : end;
    // An empty field has stop equal to start, so "a::b" gives just a and b.
    if (stop > start) fields.push_back(location.substr(start, stop - start));
    start = stop + 1;
  }
  return fields;
}

std::uint32_t ScanUnsigned32(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    // Unsigned arithmetic wraps: 4294967297 ends as 1.
    value = value * 10u + static_cast<std::uint32_t>(text[i] - L'0');
  }
  // "-1" becomes 4294967295.
  return negative ? 0u - value : value;
}
