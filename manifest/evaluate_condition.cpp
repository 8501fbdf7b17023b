/*
 * Narrows a wide expression to the thread's ANSI code page and evaluates it with
 * DispatchConditionFunction as the callback for function calls. EvaluateCondition only adds the
 * truth test, so errors pass through both functions alike.
 */
#include "manifest/evaluate_condition.h"

#include <windows.h>

#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "manifest/condition_functions.h"

namespace condition {

bool EvaluateCondition(const wchar_t* text) { return IsTrueValue(ConditionValue(text)); }

double ConditionValue(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return 0.0;
  std::string narrow;
  try {
    narrow = text::ToNarrow(text, std::wstring::npos, CP_THREAD_ACP);
  } catch (const result::HresultError&) {
    // Callers catch one error type around an evaluation.
    throw ConditionError("Unexpected character in expression text.");
  }
  return EvaluateExpression(narrow, DispatchConditionFunction);
}

}  // namespace condition
