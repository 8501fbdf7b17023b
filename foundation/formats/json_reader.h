#pragma once
// The state of one parse: the text, the position in it, and the first error
// found. The values' Read operations move the position forward.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/formats/json_value.h"

namespace ZrJson {

// Why the last parse failed. Line and column count from 1 and give the
// position where the fault was found; -1 while no error is set.
class Error {
 public:
  virtual ~Error() = default;

  std::int32_t code = 0;
  std::int32_t line = -1;
  std::int32_t column = -1;
};

// Error codes of the reader.
constexpr std::int32_t kErrorObjectExpected = 1;   // no "{"
constexpr std::int32_t kErrorStringExpected = 3;   // no opening quotation mark
constexpr std::int32_t kErrorUnterminatedString = 4;
constexpr std::int32_t kErrorMinusAtEnd = 5;
constexpr std::int32_t kErrorColonExpected = 6;
constexpr std::int32_t kErrorSeparatorExpected = 7;  // "," or the closing bracket
constexpr std::int32_t kErrorInvalidEscape = 8;
constexpr std::int32_t kErrorValueInvalid = 9;
constexpr std::int32_t kErrorArrayExpected = 10;  // no "["

// Containers nested deeper than this are not read: the reader recurses once
// per level, and a text of a million "[" must fail cleanly instead of
// exhausting the thread's stack. The innermost container that does not fit
// is an element or member that cannot be read (error 9 at its bracket).
// The component's own documents nest three levels.
constexpr std::size_t kMaxNestingDepth = 512;

class Reader {
 public:
  Reader(const wchar_t* text, std::size_t length) noexcept : text_(text), length_(text ? length : 0) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::size_t Position() const noexcept { return position_; }
  std::size_t Left() const noexcept { return length_ - position_; }
  bool AtEnd() const noexcept { return position_ >= length_; }
  // The character at the position; only valid when not at the end.
  wchar_t Peek() const noexcept { return text_[position_]; }
  // Whether the text continues with word here, character for character.
  bool LooksAt(const wchar_t* word) const noexcept;
  void Advance(std::size_t count = 1) noexcept;
  void Rewind(std::size_t position) noexcept { position_ = position; }
  // Blank, tab, line feed and carriage return; nothing else is white space.
  void SkipWhiteSpace() noexcept;

  // Sets the error at the current position or a given one. Only the first
  // error of a parse is kept: containers do not overwrite what their
  // elements reported.
  void SetError(std::int32_t code) noexcept { SetErrorAt(code, position_); }
  void SetErrorAt(std::int32_t code, std::size_t position) noexcept;
  bool HasError() const noexcept { return error_.code != 0; }
  const Error& GetError() const noexcept { return error_; }

  // Counts one more open container; false when it would pass the limit (the
  // count is then unchanged and nothing must be read).
  bool EnterContainer() noexcept;
  void LeaveContainer() noexcept { --depth_; }

 private:
  const wchar_t* text_;
  std::size_t length_;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
  Error error_;
};

// A new, empty value of the class that a value starting with first belongs
// to, or null when no value starts that way.
std::unique_ptr<Value> CreateValueFor(wchar_t first);

}  // namespace ZrJson
