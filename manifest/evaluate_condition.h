#pragma once
// The entry for condition and action expressions given as wide text.

#include "manifest/condition_evaluator.h"

namespace condition {

// True when the expression's value has a magnitude greater than 0.0001; a
// null or empty text is false without being parsed. The text is evaluated
// in the calling thread's ANSI code page, with the condition functions.
// Raises ConditionError, which every caller catches around the call.
bool EvaluateCondition(const wchar_t* text);

// The expression's value itself, evaluated the same way; 0 for a null or
// empty text, which is not parsed. Raises ConditionError.
double ConditionValue(const wchar_t* text);

}  // namespace condition
