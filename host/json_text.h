#pragma once
// The host's --json output: one object a line, members in the order they
// are added. The host uses the public header only, so it writes its own:
// strings get JSON's escapes and nothing more, numbers are integers.

#include <cstdint>
#include <string>

namespace host {

class JsonObject {
 public:
  JsonObject& Text(const std::wstring& name, const std::wstring& value);
  // A text, or null when it is empty.
  JsonObject& TextOrNull(const std::wstring& name, const std::wstring& value);
  JsonObject& Number(const std::wstring& name, std::int64_t value);
  JsonObject& Bool(const std::wstring& name, bool value);
  JsonObject& Null(const std::wstring& name);
  // value is JSON text already (an object or array made here).
  JsonObject& Raw(const std::wstring& name, const std::wstring& value);

  std::wstring Line() const { return L"{" + members_ + L"}"; }

 private:
  void Name(const std::wstring& name);
  std::wstring members_;
};

// "text" with JSON's escapes.
std::wstring JsonString(const std::wstring& text);

// A callback as --verbose shows it: the call as written, or in --json its
// own "callback" event.
std::wstring CallbackLine(bool json, const std::wstring& call);

}  // namespace host
