// Reading JSON text into values: the reader state and every class's Read.

#include "foundation/formats/json_reader.h"

#include <utility>

namespace ZrJson {
namespace {

bool IsWhiteSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The digit's value, or -1 for a character that is no hexadecimal digit.
int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The accumulated bits as a signed number, without relying on how the
// compiler converts an unsigned value that does not fit.
std::int32_t ToSigned(std::uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
  return -static_cast<std::int32_t>(~bits) - 1;
}

// Keeps the nesting count right on every way out of a container's Read.
class NestingScope {
 public:
  explicit NestingScope(Reader& reader) : reader_(reader), entered_(reader.EnterContainer()) {}
  ~NestingScope() {
    if (entered_) reader_.LeaveContainer();
  }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  bool entered() const { return entered_; }

 private:
  Reader& reader_;
  bool entered_;
};

// An element of an array or the value of a member, read at the position.
// Null when none could be read; the error is then 9 at the value's start
// unless the value's own reader reported something first.
std::unique_ptr<Value> ReadElement(Reader& reader) {
  const std::size_t start = reader.Position();
  std::unique_ptr<Value> value = reader.AtEnd() ? nullptr : CreateValueFor(reader.Peek());
  if (!value || !value->Read(reader)) {
    reader.SetErrorAt(kErrorValueInvalid, start);
    return nullptr;
  }
  return value;
}

// What follows an element or member: a "," (the position moves past it and
// the white space after it), the closing bracket (moved past), or anything
// else, which is error 7.
enum class AfterElement { kNext, kClosed, kFailed };

AfterElement ReadSeparator(Reader& reader, wchar_t closing) {
  reader.SkipWhiteSpace();
  if (!reader.AtEnd()) {
    const wchar_t c = reader.Peek();
    if (c == L',') {
      reader.Advance();
      reader.SkipWhiteSpace();
      return AfterElement::kNext;
    }
    if (c == closing) {
      reader.Advance();
      return AfterElement::kClosed;
    }
  }
  reader.SetError(kErrorSeparatorExpected);
  return AfterElement::kFailed;
}

}  // namespace

bool Reader::LooksAt(const wchar_t* word) const noexcept {
  std::size_t i = 0;
  for (; word[i] != L'\0'; ++i) {
    if (position_ + i >= length_ || text_[position_ + i] != word[i]) return false;
  }
  return true;
}

void Reader::Advance(std::size_t count) noexcept {
  position_ = count < Left() ? position_ + count : length_;
}

void Reader::SkipWhiteSpace() noexcept {
  while (!AtEnd() && IsWhiteSpace(Peek())) ++position_;
}

void Reader::SetErrorAt(std::int32_t code, std::size_t position) noexcept {
  if (HasError()) return;
  // Only a line feed starts a line; a carriage return is an ordinary column.
  std::int32_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < position && i < length_; ++i) {
    if (text_[i] == L'\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  error_.code = code;
  error_.line = line;
  error_.column = static_cast<std::int32_t>(position - lineStart + 1);
}

bool Reader::EnterContainer() noexcept {
  if (depth_ >= kMaxNestingDepth) return false;
  ++depth_;
  return true;
}

std::unique_ptr<Value> CreateValueFor(wchar_t first) {
  switch (first) {
    case L'"':
      return std::make_unique<ValueString>();
    case L'[':
      return std::make_unique<ValueArray>();
    case L'{':
      return std::make_unique<ValueObject>();
    case L't':
    case L'f':
      return std::make_unique<ValueBool>();
    case L'n':
      return std::make_unique<ValueNull>();
    default:
      break;
  }
  if (first == L'-' || IsDigit(first)) return std::make_unique<ValueLong>();
  return nullptr;
}

// The word alone decides; what follows it is for the caller to judge.
int ValueNull::Read(Reader& reader) {
  if (!reader.LooksAt(L"null")) return 0;
  reader.Advance(4);
  return 1;
}

int ValueBool::Read(Reader& reader) {
  if (reader.LooksAt(L"true")) {
    value_ = true;
    reader.Advance(4);
    return 1;
  }
  if (reader.LooksAt(L"false")) {
    value_ = false;
    reader.Advance(5);
    return 1;
  }
  return 0;
}

// Digits accumulate in unsigned arithmetic, so a longer number wraps around
// modulo 2^32 instead of overflowing.
int ValueLong::Read(Reader& reader) {
  const std::size_t start = reader.Position();
  if (reader.AtEnd()) return 0;
  bool negative = false;
  if (reader.Peek() == L'-') {
    reader.Advance();
    if (reader.AtEnd()) {
      reader.SetError(kErrorMinusAtEnd);
      return 0;
    }
    negative = true;
  }
  if (!IsDigit(reader.Peek())) {
    reader.Rewind(start);
    return 0;
  }
  std::uint32_t bits = 0;
  while (!reader.AtEnd() && IsDigit(reader.Peek())) {
    bits = bits * 10u + static_cast<std::uint32_t>(reader.Peek() - L'0');
    reader.Advance();
  }
  value_ = ToSigned(negative ? 0u - bits : bits);
  return 1;
}

// An invalid escape is reported at its backslash.
int ValueString::Read(Reader& reader) {
  reader.SkipWhiteSpace();
  if (reader.AtEnd() || reader.Peek() != L'"') {
    reader.SetError(kErrorStringExpected);
    return 0;
  }
  reader.Advance();
  std::wstring text;
  for (;;) {
    if (reader.AtEnd()) {
      reader.SetError(kErrorUnterminatedString);
      return 0;
    }
    const wchar_t c = reader.Peek();
    if (c == L'"') {
      reader.Advance();
      break;
    }
    if (c != L'\\') {
      // Control characters too are taken as they are.
      text.push_back(c);
      reader.Advance();
      continue;
    }
    const std::size_t escapeStart = reader.Position();
    reader.Advance();
    if (reader.AtEnd()) {
      reader.SetError(kErrorUnterminatedString);
      return 0;
    }
    const wchar_t kind = reader.Peek();
    reader.Advance();
    switch (kind) {
      case L'"':
      case L'/':
      case L'\\':
        text.push_back(kind);
        break;
      case L'b':
        text.push_back(L'\b');
        break;
      case L'f':
        text.push_back(L'\f');
        break;
      case L'n':
        text.push_back(L'\n');
        break;
      case L'r':
        text.push_back(L'\r');
        break;
      case L't':
        text.push_back(L'\t');
        break;
      case L'u': {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
          if (reader.AtEnd()) {
            reader.SetError(kErrorUnterminatedString);
            return 0;
          }
          const int digit = HexDigitValue(reader.Peek());
          if (digit < 0) {
            reader.SetErrorAt(kErrorInvalidEscape, escapeStart);
            return 0;
          }
          unit = unit * 16u + static_cast<std::uint32_t>(digit);
          reader.Advance();
        }
        // A zero would end the text early wherever it is used as a C string.
        if (unit == 0) {
          reader.SetErrorAt(kErrorInvalidEscape, escapeStart);
          return 0;
        }
        text.push_back(static_cast<wchar_t>(unit));
        break;
      }
      default:
        reader.SetErrorAt(kErrorInvalidEscape, escapeStart);
        return 0;
    }
  }
  text_ = std::move(text);
  return 1;
}

int ValueArray::Read(Reader& reader) {
  reader.SkipWhiteSpace();
  if (reader.AtEnd() || reader.Peek() != L'[') {
    reader.SetError(kErrorArrayExpected);
    return 0;
  }
  NestingScope nesting(reader);
  if (!nesting.entered()) return 0;
  reader.Advance();
  reader.SkipWhiteSpace();
  if (!reader.AtEnd() && reader.Peek() == L']') {
    reader.Advance();
    return 1;
  }
  for (;;) {
    std::unique_ptr<Value> element = ReadElement(reader);
    if (!element) return 0;
    Append(std::move(element));
    switch (ReadSeparator(reader, L']')) {
      case AfterElement::kNext:
        continue;
      case AfterElement::kClosed:
        return 1;
      case AfterElement::kFailed:
        return 0;
    }
  }
}

// A repeated name replaces the earlier member: the last one wins.
int ValueObject::Read(Reader& reader) {
  reader.SkipWhiteSpace();
  if (reader.AtEnd() || reader.Peek() != L'{') {
    reader.SetError(kErrorObjectExpected);
    return 0;
  }
  NestingScope nesting(reader);
  if (!nesting.entered()) return 0;
  reader.Advance();
  reader.SkipWhiteSpace();
  if (!reader.AtEnd() && reader.Peek() == L'}') {
    reader.Advance();
    return 1;
  }
  for (;;) {
    ValueString name;
    if (!name.Read(reader)) return 0;
    reader.SkipWhiteSpace();
    if (reader.AtEnd() || reader.Peek() != L':') {
      reader.SetError(kErrorColonExpected);
      return 0;
    }
    reader.Advance();
    reader.SkipWhiteSpace();
    std::unique_ptr<Value> value = ReadElement(reader);
    if (!value) return 0;
    Set(name.GetText(), std::move(value));
    switch (ReadSeparator(reader, L'}')) {
      case AfterElement::kNext:
        continue;
      case AfterElement::kClosed:
        return 1;
      case AfterElement::kFailed:
        return 0;
    }
  }
}

}  // namespace ZrJson
