#pragma once
// Evaluation of condition and action expressions: numbers, quoted strings,
// calls of named functions, arithmetic, comparisons and logic over doubles.
// Pure text work; the functions that look at the machine come in through
// the dispatcher.

#include <cstddef>
#include <string>
#include <vector>

#include "manifest/condition_dispatcher.h"
#include "manifest/condition_lexer.h"

namespace condition {

// The dispatcher of a build without functions: every call gives 0.
bool DispatchNoFunctions(const std::string& name, const std::vector<std::string>& arguments, double* result,
                         void* user);

// Groups, negations and "!" may nest this deep; deeper texts raise
// ConditionError instead of running the recursive descent off the stack.
constexpr int kMaxNestingDepth = 256;

// A function call as the evaluator met it: its name, its argument texts, the
// offset of the name in the text, and whether the call was abandoned (a word
// followed by neither "," nor ")": the function is not called and the call
// counts as 0).
struct CallSite {
  std::string name;
  std::vector<std::string> arguments;
  std::size_t offset = 0;
  bool abandoned = false;
};

// The value of an expression. Raises ConditionError with the message of the
// first error; a null dispatcher gives 0 for every call. With calls, every
// call met is added to it in the order of evaluation (which is the order of
// the text: there is no short-circuit), before its function runs.
double EvaluateExpression(const std::string& text, ConditionDispatcher dispatch, void* user = nullptr,
                          std::vector<CallSite>* calls = nullptr);

// Whether an expression's value counts as true: a magnitude greater than
// 0.0001 (0.0001 itself is false).
inline bool IsTrueValue(double value) { return value > 0.0001 || value < -0.0001; }

// True when the value's magnitude is greater than 0.0001. An empty text is
// false without being parsed. Raises ConditionError like EvaluateExpression.
bool EvaluateConditionNarrow(const std::string& text, ConditionDispatcher dispatch = DispatchNoFunctions);

}  // namespace condition
