/*
 * Parses version text into one packed 64-bit number, and compares such numbers by an operator
 * given as text. ScanPart reads a single part and marks one that is out of range with a value
 * above kPartLimit, which ParseVersion turns into 0 for the whole version.
 */
#include "manifest/version_value.h"

namespace {

bool IsScanSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

constexpr std::uint64_t kPartLimit = 65535;

// One "%u": blanks, an optional sign and at least one digit. Sets *part to a
// value above the limit for anything that would not fit 16 bits.
bool ScanPart(const std::wstring& text, std::size_t& pos, std::uint64_t* part) {
  std::size_t i = pos;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  const std::size_t digitsStart = i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    // Stops growing once past the limit, so value stays at or below 655359 and cannot overflow,
    // while the loop still consumes the remaining digits.
    if (value <= kPartLimit) value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
  }
  // pos is left alone here, and the part keeps its 0: "1." reads as 1.0.0.0.
  if (i == digitsStart) return false;
  *part = (negative && value != 0) ? kPartLimit + 1 : value;
  pos = i;
  return true;
}

}  // namespace

std::uint64_t ParseVersion(const std::wstring& text) {
  std::uint64_t parts[4] = {0, 0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // Anything but a point ends the reading without an error, so "1.2 beta" is 1.2.0.0.
      if (pos >= text.size() || text[pos] != L'.') break;
      ++pos;
    }
    if (!ScanPart(text, pos, &parts[i])) break;
  }
  for (std::uint64_t part : parts) {
    if (part > kPartLimit) return 0;
  }
  return (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
}

CompareOperator ParseCompareOperator(const std::wstring& text) {
  if (text == L"<") return CompareOperator::kLess;
  if (text == L"<=") return CompareOperator::kLessEqual;
  if (text == L">") return CompareOperator::kGreater;
  if (text == L">=") return CompareOperator::kGreaterEqual;
  if (text == L"=" || text == L"==") return CompareOperator::kEqual;
  if (text == L"!=") return CompareOperator::kNotEqual;
  return CompareOperator::kUnknown;
}

bool CompareVersionValues(CompareOperator op, std::uint64_t installed, std::uint64_t given) {
  // The two's-complement reading of the packed value, without relying on
  // an implementation-defined conversion.
  const auto asSigned = [](std::uint64_t v) {
    // All bits set gives ~v = 0 and so -1. The top bit alone gives the lowest 64-bit value, and
    // subtracting 1 last keeps that step from overflowing.
    return v <= 0x7FFFFFFFFFFFFFFFull ? static_cast<std::int64_t>(v)
                                      : -static_cast<std::int64_t>(~v) - 1;
  };
  return ApplyCompareOperator(op, asSigned(installed), asSigned(given));
}
