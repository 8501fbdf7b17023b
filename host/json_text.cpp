/*
 * Builds one-line JSON objects by appending to a single string of members. Each adding method
 * writes the name first, then its value, and returns the object so that calls chain; Line puts the
 * braces around the result. Duplicate names are not checked.
 */
#include "host/json_text.h"

namespace host {

std::wstring JsonString(const std::wstring& text) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring out = L"\"";
  for (const wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (static_cast<unsigned>(c) < 0x20) {
          out += L"\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + L"\"";
}

void JsonObject::Name(const std::wstring& name) {
  // The comma goes before every member but the first, so no trailing comma needs removing.
  if (!members_.empty()) members_ += L",";
  members_ += JsonString(name) + L":";
}

JsonObject& JsonObject::Text(const std::wstring& name, const std::wstring& value) {
  Name(name);
  members_ += JsonString(value);
  return *this;
}

JsonObject& JsonObject::TextOrNull(const std::wstring& name, const std::wstring& value) {
  return value.empty() ? Null(name) : Text(name, value);
}

JsonObject& JsonObject::Number(const std::wstring& name, std::int64_t value) {
  Name(name);
  members_ += std::to_wstring(value);
  return *this;
}

JsonObject& JsonObject::Bool(const std::wstring& name, bool value) {
  Name(name);
  members_ += value ? L"true" : L"false";
  return *this;
}

JsonObject& JsonObject::Null(const std::wstring& name) {
  Name(name);
  members_ += L"null";
  return *this;
}

JsonObject& JsonObject::Raw(const std::wstring& name, const std::wstring& value) {
  Name(name);
  // Appended without escaping or checks, so malformed text here would break the whole line.
  members_ += value;
  return *this;
}

std::wstring CallbackLine(bool json, const std::wstring& call) {
  return json ? JsonObject().Text(L"event", L"callback").Text(L"call", call).Line() : call;
}

}  // namespace host
