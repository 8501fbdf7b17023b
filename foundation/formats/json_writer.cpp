// Writing values as JSON text, compact or indented.

#include <cstdint>
#include <string>

#include "foundation/formats/json_value.h"

namespace ZrJson {
namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";

void AppendBlanks(std::wstring& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), L' ');
}

// "%d" without the C runtime's locale in the way.
void AppendDecimal(std::wstring& out, std::int32_t value) {
  // The magnitude is taken in unsigned arithmetic, so the smallest number
  // needs no special case.
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    out.push_back(L'-');
    magnitude = 0u - magnitude;
  }
  wchar_t digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  while (count > 0) out.push_back(digits[--count]);
}

void AppendHex4(std::wstring& out, std::uint32_t unit) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  out += L"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xFu]);
}

// Quotation marks around the text with the JSON escapes. Characters from 127
// to 255 are escaped as well, so they read back the same whatever 8-bit code
// page a reader assumes; characters above 255 are written as they are.
void AppendQuoted(std::wstring& out, const std::wstring& text) {
  out.push_back(L'"');
  for (const wchar_t c : text) {
    const auto unit = static_cast<std::uint32_t>(c);
    switch (c) {
      case L'"':
        out += L"\\\"";
        continue;
      case L'\\':
        out += L"\\\\";
        continue;
      case L'/':
        out += L"\\/";
        continue;
      case L'\b':
        out += L"\\b";
        continue;
      case L'\f':
        out += L"\\f";
        continue;
      case L'\n':
        out += L"\\n";
        continue;
      case L'\r':
        out += L"\\r";
        continue;
      case L'\t':
        out += L"\\t";
        continue;
      default:
        break;
    }
    if ((unit >= 1 && unit <= 31) || (unit >= 127 && unit <= 255)) {
      AppendHex4(out, unit);
    } else {
      out.push_back(c);
    }
  }
  out.push_back(L'"');
}

}  // namespace

void ValueNull::Write(std::wstring& out, bool, int, int) const { out += L"null"; }

void ValueBool::Write(std::wstring& out, bool, int, int) const { out += value_ ? L"true" : L"false"; }

void ValueLong::Write(std::wstring& out, bool, int, int) const { AppendDecimal(out, value_); }

void ValueString::Write(std::wstring& out, bool, int, int) const { AppendQuoted(out, text_); }

// Pretty: an array of at most one scalar stays on its line; any other array
// puts each element on a line of its own, one step further in.
void ValueArray::Write(std::wstring& out, bool pretty, int indent, int step) const {
  const bool brokenUp = pretty && (elements_.size() > 1 || HoldsContainer());
  const int inner = indent + step;
  out.push_back(L'[');
  if (brokenUp) out += kLineEnd;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (brokenUp) {
      if (i > 0) out += kLineEnd;
      AppendBlanks(out, inner);
    }
    elements_[i]->Write(out, pretty, inner, step);
    if (i + 1 < elements_.size()) out += pretty ? L", " : L",";
  }
  if (brokenUp) {
    out += kLineEnd;
    AppendBlanks(out, indent);
  }
  out.push_back(L']');
}

// Members stand in name order, as the map holds them.
void ValueObject::Write(std::wstring& out, bool pretty, int indent, int step) const {
  const int inner = indent + step;
  out.push_back(L'{');
  if (pretty) out += kLineEnd;
  std::size_t left = members_.size();
  for (const auto& member : members_) {
    --left;
    if (pretty) AppendBlanks(out, inner);
    AppendQuoted(out, member.first);
    out += pretty ? L" : " : L":";
    member.second->Write(out, pretty, inner, step);
    if (left > 0) out.push_back(L',');
    if (pretty) out += kLineEnd;
  }
  if (pretty) AppendBlanks(out, indent);
  out.push_back(L'}');
}

}  // namespace ZrJson
