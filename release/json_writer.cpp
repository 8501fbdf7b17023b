/*
 * Builds a tree of values and writes it as compact JSON. A value's kind_ tells which of its fields
 * counts, and Set and Push move child values into their parent, so a tree owns everything below
 * it. Text starts an empty string and Write appends to it recursively, choosing by kind_, with
 * AppendJsonString quoting both string values and member names.
 */
#include "release/json_writer.h"

#include <cwchar>

namespace release {

JsonValue JsonValue::Object() {
  JsonValue value;
  value.kind_ = Kind::kObject;
  return value;
}

JsonValue JsonValue::Array() {
  JsonValue value;
  value.kind_ = Kind::kArray;
  return value;
}

JsonValue JsonValue::String(const std::wstring& text) {
  JsonValue value;
  value.kind_ = Kind::kString;
  value.text_ = text;
  return value;
}

JsonValue JsonValue::Number(std::int64_t number) {
  JsonValue value;
  value.kind_ = Kind::kNumber;
  value.number_ = number;
  return value;
}

JsonValue JsonValue::Real(double number) {
  JsonValue value;
  // NaN is the one value unequal to itself, and the bounds catch both infinities. JSON has no
  // spelling for any of them, so kind_ stays kNull.
  if (number != number || number > 1e308 || number < -1e308) return value;
  value.kind_ = Kind::kReal;
  value.real_ = number;
  return value;
}

JsonValue JsonValue::Bool(bool flag) {
  JsonValue value;
  value.kind_ = Kind::kBool;
  value.bool_ = flag;
  return value;
}

JsonValue JsonValue::Null() { return JsonValue(); }

// The member goes at the end with no search for its name, so a name set twice is written twice.
// Write reads members_ only for an object and elements_ only for an array.
JsonValue& JsonValue::Set(const std::wstring& name, JsonValue value) {
  members_.emplace_back(name, std::move(value));
  return *this;
}

JsonValue& JsonValue::Push(JsonValue value) {
  elements_.push_back(std::move(value));
  return *this;
}

JsonValue StringOrNull(const std::wstring& text) {
  return text.empty() ? JsonValue::Null() : JsonValue::String(text);
}

void AppendJsonString(std::wstring& out, const std::wstring& text) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  out.push_back(L'"');
  for (const wchar_t c : text) {
    switch (c) {
      case L'"': out += L"\\\""; break;
      case L'\\': out += L"\\\\"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (static_cast<std::uint32_t>(c) < 0x20) {
          out += L"\\u00";
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back(L'"');
}

void JsonValue::Write(std::wstring& out) const {
  switch (kind_) {
    case Kind::kNull: out += L"null"; return;
    case Kind::kBool: out += bool_ ? L"true" : L"false"; return;
    case Kind::kNumber: out += std::to_wstring(number_); return;
    case Kind::kReal: {
      wchar_t buffer[40] = {};
      // The longest result, such as -1.23456789012345e-308, has 22 characters, so 40 leave room
      // for the terminator.
      std::swprintf(buffer, 40, L"%.15g", real_);
      out += buffer;
      return;
    }
    case Kind::kString: AppendJsonString(out, text_); return;
    case Kind::kArray:
      out.push_back(L'[');
      for (std::size_t i = 0; i < elements_.size(); ++i) {
        if (i > 0) out.push_back(L',');
        elements_[i].Write(out);
      }
      out.push_back(L']');
      return;
    case Kind::kObject:
      out.push_back(L'{');
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i > 0) out.push_back(L',');
        AppendJsonString(out, members_[i].first);
        out.push_back(L':');
        members_[i].second.Write(out);
      }
      out.push_back(L'}');
      return;
  }
}

std::wstring JsonValue::Text() const {
  std::wstring out;
  Write(out);
  return out;
}

}  // namespace release
