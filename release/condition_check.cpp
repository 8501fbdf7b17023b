/*
 * Tries out an expression with the component's evaluator and turns the first trouble into a
 * message with a column. CheckCondition narrows the text, evaluates it with AnswerOne in place of
 * the real functions and collects the call sites met on the way. A parser error is reported at
 * once; otherwise CallProblem judges the calls in recorded order and the first problem wins.
 */
#include "release/condition_check.h"

#include <windows.h>

#include <vector>

#include "foundation/base/text.h"
#include "manifest/action_verbs.h"
#include "manifest/condition_evaluator.h"
#include "manifest/condition_functions.h"
#include "release/ansi_text.h"

namespace release {
namespace {

// Every call is answered 1, so that a divisor made of calls is no zero.
bool AnswerOne(const std::string&, const std::vector<std::string>&, double* result, void*) {
  *result = 1.0;
  return true;
}

// The column of a byte offset of the narrow text, in the characters of the
// wide one it came from.
std::size_t ColumnOf(const std::string& narrow, std::size_t offset) {
  // An offset past the end is clamped, because substr would throw on it. The prefix is converted,
  // not counted, since a character can take two bytes in a double-byte code page; offset 0 gives
  // column 1.
  if (offset > narrow.size()) offset = narrow.size();
  return ThreadAnsiToWide(narrow.substr(0, offset)).size() + 1;
}

// Count(1, 1) gives "1 argument", Count(2, 2) "2 arguments" and Count(1, 3) "1 to 3 arguments".
std::wstring Count(std::size_t least, std::size_t most) {
  if (least == most) return std::to_wstring(least) + (least == 1 ? L" argument" : L" arguments");
  return std::to_wstring(least) + L" to " + std::to_wstring(most) + L" arguments";
}

// Returns an empty string when the call is in order. Each check relies on the one before it: the
// table row must exist before its argument limits can be read.
std::wstring CallProblem(const condition::CallSite& call) {
  const std::wstring name = ThreadAnsiToWide(call.name);
  if (call.abandoned) {
    return L"the component's parser abandons this call of " + name +
           L", which then counts as 0: check its quotes, commas and closing parenthesis";
  }
  const condition::ConditionFunctionEntry* function = condition::FindConditionFunction(call.name);
  if (function == nullptr) {
    return name + L" is no condition function of the component (" + KnownFunctionNames() +
           L"): the call would count as 0";
  }
  const std::size_t given = call.arguments.size();
  if (given < function->leastArguments || given > function->mostArguments) {
    return name + L" takes " + Count(function->leastArguments, function->mostArguments) + L" (" +
           ThreadAnsiToWide(function->arguments) + L"), not " + std::to_wstring(given) + L": the call would count as 0";
  }
  if (std::string(function->name) != "act") return std::wstring();
  // Reading the first argument relies on act's table row asking for at least one, which the count
  // check above then enforces.
  const std::wstring verbName = ThreadAnsiToWide(call.arguments[0]);
  const condition::ActionVerb* verb = condition::FindActionVerb(verbName);
  if (verb == nullptr) {
    return L"act has no verb \"" + verbName + L"\" (" + KnownVerbNames() + L"): the action would do nothing";
  }
  // The verb itself is included in the count, so the verb table's limits must include it too.
  if (given < verb->leastArguments || given > verb->mostArguments) {
    return L"act(\"" + std::wstring(verb->name) + L"\", ...) takes " +
           Count(verb->leastArguments, verb->mostArguments) + L" (" + ThreadAnsiToWide(verb->call) + L"), not " +
           std::to_wstring(given) + L": the action would do nothing";
  }
  return std::wstring();
}

}  // namespace

std::wstring KnownFunctionNames() {
  std::wstring names;
  for (const auto& entry : condition::ConditionFunctionTable()) names += (names.empty() ? L"" : L", ") + ThreadAnsiToWide(entry.name);
  return names;
}

std::wstring KnownVerbNames() {
  std::wstring names;
  for (const auto& verb : condition::ActionVerbTable()) names += (names.empty() ? L"" : L", ") + std::wstring(verb.name);
  return names;
}

ConditionFinding CheckCondition(const std::wstring& expression) {
  std::string narrow;
  try {
    narrow = text::ToNarrow(expression, text::kThreadAnsi);
  } catch (...) {
    return {L"the expression has characters outside this machine's ANSI code page, in which the component reads "
            L"it",
            1};
  }
  // Declared outside the try, so that calls recorded before a division by zero are still checked.
  std::vector<condition::CallSite> calls;
  try {
    condition::EvaluateExpression(narrow, AnswerOne, nullptr, &calls);
  } catch (const condition::ConditionError& error) {
    // A division by zero is the answers' doing, not the text's.
    if (error.message() != "Divide by zero") {
      return {L"the component's parser refuses it: " + ThreadAnsiToWide(error.message()), ColumnOf(narrow, error.offset())};
    }
  }
  for (const condition::CallSite& call : calls) {
    const std::wstring problem = CallProblem(call);
    if (!problem.empty()) return {problem, ColumnOf(narrow, call.offset)};
  }
  return {};
}

}  // namespace release
