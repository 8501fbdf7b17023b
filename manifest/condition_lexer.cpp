#include "manifest/condition_lexer.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace condition {
namespace {

// Character classes by their ASCII codes alone: the C library's versions
// depend on the locale and take no negative char.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Where the literal's most significant digit lies as a power of ten, to tell
// an overflow from an underflow when the value does not fit a double.
long long LeadingDigitExponent(std::string_view mantissa, long long exponent) {
  long long integerDigits = 0;
  bool seenNonZero = false;
  bool inFraction = false;
  long long fractionPosition = 0;
  for (char c : mantissa) {
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if (inFraction) {
      ++fractionPosition;
      if (!seenNonZero && c != '0') return exponent - fractionPosition;
    } else if (seenNonZero || c != '0') {
      seenNonZero = true;
      ++integerDigits;
    }
  }
  return seenNonZero ? exponent + integerDigits - 1 : 0;
}

// A literal converts only when all of it is one decimal number:
// digits, at most one ".", then optionally an exponent with at least one
// digit. The conversion does not depend on the locale's decimal point.
bool ConvertDecimal(std::string_view literal, double* value) {
  bool negative = false;
  if (!literal.empty() && (literal[0] == '+' || literal[0] == '-')) {
    negative = literal[0] == '-';
    literal.remove_prefix(1);
  }
  std::size_t i = 0;
  std::size_t digits = 0;
  bool seenPoint = false;
  for (; i < literal.size(); ++i) {
    if (IsDigit(literal[i])) {
      ++digits;
    } else if (literal[i] == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  const std::string_view mantissa = literal.substr(0, i);
  long long exponent = 0;
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) {
      negativeExponent = literal[i] == '-';
      ++i;
    }
    const std::size_t exponentStart = i;
    for (; i < literal.size() && IsDigit(literal[i]); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (literal[i] - '0');
    }
    if (i == exponentStart) return false;
    if (negativeExponent) exponent = -exponent;
  }
  if (i != literal.size()) return false;

  double magnitude = 0.0;
  const auto converted = std::from_chars(literal.data(), literal.data() + literal.size(), magnitude);
  if (converted.ec == std::errc::result_out_of_range) {
    magnitude = LeadingDigitExponent(mantissa, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (converted.ec != std::errc() || converted.ptr != literal.data() + literal.size()) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

Lexer::Lexer(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

std::string Lexer::RestFromCurrent() const { return std::string(text_.substr(current_.start)); }

void Lexer::Next(bool glueSign) {
  while (position_ < text_.size() && IsSpace(text_[position_])) ++position_;
  current_.start = position_;
  current_.number = 0.0;

  if (position_ == text_.size()) {
    if (current_.kind == TokenKind::kEnd) throw ConditionError("Unexpected end of expression.", position_);
    current_.kind = TokenKind::kEnd;
    current_.text = "<end of expression>";
    return;
  }

  const char c = text_[position_];
  const char following = position_ + 1 < text_.size() ? text_[position_ + 1] : '\0';
  if (c == '0' && following == 'x') return ReadHexNumber();
  if (IsDigit(c) || (glueSign && (c == '+' || c == '-') && IsDigit(following))) return ReadDecimalNumber();
  if (ReadOperator()) return;
  if (c == '"') return ReadString();
  if (IsLetter(c)) return ReadName();

  const auto code = static_cast<unsigned char>(c);
  if (code < 32) throw ConditionError("Unexpected character (decimal " + std::to_string(code) + ")", position_);
  throw ConditionError(std::string("Unexpected character: ") + c, position_);
}

// "0x" and the hexadecimal digits after it; higher digits wrap around 32
// bits. The literal passes to functions as an empty text.
void Lexer::ReadHexNumber() {
  position_ += 2;
  std::uint32_t value = 0;
  for (int digit; position_ < text_.size() && (digit = HexDigitValue(text_[position_])) >= 0; ++position_) {
    value = value * 16u + static_cast<std::uint32_t>(digit);
  }
  current_.kind = TokenKind::kNumber;
  current_.text.clear();
  current_.number = static_cast<double>(value);
}

void Lexer::ReadDecimalNumber() {
  const std::size_t start = position_;
  if (text_[position_] == '+' || text_[position_] == '-') ++position_;
  while (position_ < text_.size() && (IsDigit(text_[position_]) || text_[position_] == '.')) ++position_;
  if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
    ++position_;
    if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
    while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
  }
  current_.kind = TokenKind::kNumber;
  current_.text.assign(text_.substr(start, position_ - start));
  if (!ConvertDecimal(current_.text, &current_.number)) {
    throw ConditionError("Bad numeric literal: " + current_.text, start);
  }
}

// A character followed by "=" pairs up when it is one of ! * + - / < = >;
// "&&" and "||" are the only other two-character operators.
bool Lexer::ReadOperator() {
  const char c = text_[position_];
  const char following = position_ + 1 < text_.size() ? text_[position_ + 1] : '\0';
  std::size_t length = 0;
  if (following == '=' && IsOneOf(c, "!*+-/<=>")) {
    length = 2;
  } else if (IsOneOf(c, "!()*+,-/<=>")) {
    length = 1;
  } else if ((c == '&' || c == '|') && following == c) {
    length = 2;
  } else {
    return false;
  }
  current_.kind = TokenKind::kOperator;
  current_.text.assign(text_.substr(position_, length));
  position_ += length;
  return true;
}

// No escapes: the string runs to the next double quote.
void Lexer::ReadString() {
  const std::size_t close = text_.find('"', position_ + 1);
  if (close == std::string_view::npos) throw ConditionError("string error", position_);
  current_.kind = TokenKind::kString;
  current_.text.assign(text_.substr(position_ + 1, close - position_ - 1));
  position_ = close + 1;
}

void Lexer::ReadName() {
  const std::size_t start = position_;
  while (position_ < text_.size() &&
         (IsLetter(text_[position_]) || IsDigit(text_[position_]) || text_[position_] == '_')) {
    ++position_;
  }
  current_.kind = TokenKind::kName;
  current_.text.assign(text_.substr(start, position_ - start));
}

}  // namespace condition
