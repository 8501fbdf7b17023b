#pragma once
// The release tool's --json output: one JSON document, built as the text
// is and written whole at the end, members in the order they are added (a
// reader sees them as the text lines give them), integers of 64 bits.
// Strings are escaped as JSON requires and nothing more (no "\/"), so URLs
// and paths read as written; the console writes the text as UTF-8.

#include <cstdint>
#include <string>
#include <vector>

namespace release {

class JsonValue {
 public:
  static JsonValue Object();
  static JsonValue Array();
  static JsonValue String(const std::wstring& text);
  static JsonValue Number(std::int64_t number);
  // A finite double, written as "%.15g" writes it; null otherwise.
  static JsonValue Real(double number);
  static JsonValue Bool(bool value);
  static JsonValue Null();

  // An object's member (added in order; a name added twice is the caller's
  // mistake), and an array's element. Both return this value.
  JsonValue& Set(const std::wstring& name, JsonValue value);
  JsonValue& Push(JsonValue value);
  bool IsNull() const { return kind_ == Kind::kNull; }

  // Compact text.
  std::wstring Text() const;

 private:
  enum class Kind { kNull, kBool, kNumber, kReal, kString, kArray, kObject };
  void Write(std::wstring& out) const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  std::int64_t number_ = 0;
  double real_ = 0.0;
  std::wstring text_;
  std::vector<std::pair<std::wstring, JsonValue>> members_;  // objects
  std::vector<JsonValue> elements_;                          // arrays
};

// A text, or null when it is empty.
JsonValue StringOrNull(const std::wstring& text);

// "text" with JSON's escapes.
void AppendJsonString(std::wstring& out, const std::wstring& text);

}  // namespace release
