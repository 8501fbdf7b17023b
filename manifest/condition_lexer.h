#pragma once
// Tokens of the condition expression language, read one at a time from a
// narrow text. The lexer raises ConditionError for text that starts no token;
// the evaluator raises it for tokens in the wrong place, so callers catch one
// type around a whole evaluation.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace condition {

// Every evaluation error. The message is the text that is logged; the
// offset is where in the text the error was found (the byte that starts no
// token, or the start of the token that does not fit), for the tools that
// point at it.
class ConditionError : public std::exception {
 public:
  explicit ConditionError(std::string message, std::size_t offset = 0)
      : message_(std::move(message)), offset_(offset) {}
  const std::string& message() const noexcept { return message_; }
  std::size_t offset() const noexcept { return offset_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::size_t offset_;
};

enum class TokenKind {
  kNone,      // nothing read yet
  kName,      // a letter, then letters, digits and "_"
  kString,    // text between double quotes, without the quotes
  kNumber,    // decimal or "0x" hexadecimal literal
  kEnd,       // end of the text
  kOperator,  // one or two characters, e.g. "(" or "<="
};

struct Token {
  TokenKind kind = TokenKind::kNone;
  std::string text;     // empty for a hexadecimal literal; "<end of expression>" at the end
  double number = 0.0;  // value of a number token
  std::size_t start = 0;
};

class Lexer {
 public:
  // The text is not copied and must outlive the lexer. It ends at its first
  // zero byte, as a text handed over as a C string would.
  explicit Lexer(std::string_view text);

  // Reads the next token. With glueSign a "+" or "-" directly followed by a
  // digit begins a number: only the first token of an operand may be signed,
  // so that 5-3 is a subtraction while 5 + -3 adds a negative number.
  void Next(bool glueSign);

  const Token& current() const { return current_; }
  bool IsOperator(std::string_view spelling) const {
    return current_.kind == TokenKind::kOperator && current_.text == spelling;
  }

  // The text from the start of the current token to the end.
  std::string RestFromCurrent() const;

 private:
  void ReadHexNumber();
  void ReadDecimalNumber();
  void ReadString();
  void ReadName();
  bool ReadOperator();

  std::string_view text_;
  std::size_t position_ = 0;
  Token current_;
};

}  // namespace condition
