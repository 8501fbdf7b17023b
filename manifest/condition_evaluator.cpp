#include "manifest/condition_evaluator.h"

#include <cmath>
#include <string_view>

namespace condition {
namespace {

double Truth(bool value) { return value ? 1.0 : 0.0; }

// Recursive descent, lowest precedence first. Every two-operand level is
// left-associative, and both operands of && and || are always evaluated,
// so a function call on the right runs even when the left decides.
class Evaluator {
 public:
  Evaluator(std::string_view text, ConditionDispatcher dispatch, void* user, std::vector<CallSite>* calls)
      : lexer_(text), dispatch_(dispatch ? dispatch : DispatchNoFunctions), user_(user), calls_(calls) {}

  double Run() {
    lexer_.Next(true);
    const double value = List();
    if (lexer_.current().kind != TokenKind::kEnd) {
      throw ConditionError("Unexpected text at end of expression: " + lexer_.RestFromCurrent(),
                           lexer_.current().start);
    }
    return value;
  }

 private:
  // Counts the levels of unary recursion that are open.
  class NestingGuard {
   public:
    NestingGuard(int& depth, std::size_t offset) : depth_(depth) {
      if (++depth_ > kMaxNestingDepth) throw ConditionError("Expression nested too deeply.", offset);
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    int& depth_;
  };

  bool At(std::string_view spelling) const { return lexer_.IsOperator(spelling); }

  // The value of a list is that of its last element.
  double List() {
    double value = Logical();
    while (At(",")) {
      lexer_.Next(true);
      value = Logical();
    }
    return value;
  }

  // && and || share one precedence: 1 || 0 && 0 is (1 || 0) && 0.
  double Logical() {
    double value = Comparison();
    for (;;) {
      if (At("&&")) {
        lexer_.Next(true);
        const double right = Comparison();
        value = Truth(value != 0.0 && right != 0.0);
      } else if (At("||")) {
        lexer_.Next(true);
        const double right = Comparison();
        value = Truth(value != 0.0 || right != 0.0);
      } else {
        return value;
      }
    }
  }

  // All six comparisons share one precedence, so 3 > 2 > 1 compares the 1
  // of 3 > 2 with 1.
  double Comparison() {
    double value = Additive();
    for (;;) {
      const std::string op = lexer_.current().kind == TokenKind::kOperator ? lexer_.current().text : std::string();
      if (op != "<" && op != ">" && op != "<=" && op != ">=" && op != "==" && op != "!=") return value;
      lexer_.Next(true);
      const double right = Additive();
      if (op == "<") value = Truth(value < right);
      else if (op == ">") value = Truth(value > right);
      else if (op == "<=") value = Truth(value <= right);
      else if (op == ">=") value = Truth(value >= right);
      else if (op == "==") value = Truth(value == right);
      else value = Truth(value != right);
    }
  }

  double Additive() {
    double value = Term();
    for (;;) {
      if (At("+")) {
        lexer_.Next(true);
        value += Term();
      } else if (At("-")) {
        lexer_.Next(true);
        value -= Term();
      } else {
        return value;
      }
    }
  }

  double Term() {
    double value = Unary();
    for (;;) {
      if (At("*")) {
        lexer_.Next(true);
        value *= Unary();
      } else if (At("/")) {
        const std::size_t divide = lexer_.current().start;
        lexer_.Next(true);
        const double right = Unary();
        if (right == 0.0) throw ConditionError("Divide by zero", divide);
        value /= right;
      } else {
        return value;
      }
    }
  }

  double Unary() {
    const Token& token = lexer_.current();
    switch (token.kind) {
      case TokenKind::kNumber: {
        const double value = token.number;
        lexer_.Next(false);
        return value;
      }
      case TokenKind::kName: {
        // There are no variables: a name is only ever a function's.
        const std::string name = token.text;
        const std::size_t start = token.start;
        lexer_.Next(false);
        if (At("(")) return Call(name, start);
        throw ConditionError("Unexpected token: " + name, start);
      }
      case TokenKind::kOperator:
        if (At("(")) {
          NestingGuard guard(depth_, token.start);
          lexer_.Next(true);
          const double value = List();
          if (!At(")")) throw ConditionError("')' expected.", lexer_.current().start);
          lexer_.Next(true);
          return value;
        }
        if (At("-")) {
          NestingGuard guard(depth_, token.start);
          lexer_.Next(true);
          return -Unary();
        }
        if (At("!")) {
          NestingGuard guard(depth_, token.start);
          lexer_.Next(true);
          return Truth(Unary() == 0.0);
        }
        break;
      default:
        break;
    }
    throw ConditionError("Unexpected token: " + token.text, token.start);
  }

  // Arguments are literal words only: names, strings and numbers, each
  // passed as its text. Other tokens between them are skipped, and a word
  // followed by anything but "," or ")" abandons the call, whose value is
  // then 0 without the function being called.
  double Call(const std::string& name, std::size_t start) {
    std::vector<std::string> arguments;
    lexer_.Next(false);
    while (!At(")")) {
      const TokenKind kind = lexer_.current().kind;
      if (kind != TokenKind::kName && kind != TokenKind::kString && kind != TokenKind::kNumber) {
        lexer_.Next(false);
        continue;
      }
      arguments.push_back(lexer_.current().text);
      lexer_.Next(false);
      if (At(")")) break;
      if (!At(",")) {
        Record(name, arguments, start, true);
        return 0.0;
      }
      lexer_.Next(false);
    }
    lexer_.Next(true);
    Record(name, arguments, start, false);
    double result = 0.0;
    dispatch_(name, arguments, &result, user_);
    return result;
  }

  void Record(const std::string& name, const std::vector<std::string>& arguments, std::size_t start,
              bool abandoned) {
    if (calls_ != nullptr) calls_->push_back(CallSite{name, arguments, start, abandoned});
  }

  Lexer lexer_;
  ConditionDispatcher dispatch_;
  void* user_;
  std::vector<CallSite>* calls_;
  int depth_ = 0;
};

}  // namespace

bool DispatchNoFunctions(const std::string&, const std::vector<std::string>&, double*, void*) { return false; }

double EvaluateExpression(const std::string& text, ConditionDispatcher dispatch, void* user,
                          std::vector<CallSite>* calls) {
  return Evaluator(text, dispatch, user, calls).Run();
}

bool EvaluateConditionNarrow(const std::string& text, ConditionDispatcher dispatch) {
  // A text handed over as a C string ends at its first zero byte.
  if (text.empty() || text[0] == '\0') return false;
  return IsTrueValue(EvaluateExpression(text, dispatch, nullptr, nullptr));
}

}  // namespace condition
