#pragma once
// The functions of the condition language and the dispatcher that the
// evaluator calls for every function call in an expression.

#include <string>
#include <vector>

#include "manifest/condition_dispatcher.h"

namespace condition {

// A condition function: the call's arguments (already wide) and its value
// slot. False when it refuses the arguments; the value then stays 0.0.
using ConditionFunction = bool (*)(const std::vector<std::wstring>& arguments, double* result);

struct ConditionFunctionEntry {
  const char* name;
  ConditionFunction function;
};

// The table in the order it is searched: fbv, flv, f3v, act, ick, rck,
// rollout.
const std::vector<ConditionFunctionEntry>& ConditionFunctionTable();

// Finds name (without regard to ASCII case) in the table and calls the first
// match with the arguments converted from the thread's ANSI code page;
// returns that function's success flag. No match: false, result untouched.
// The user value is not used. Nothing is thrown.
bool DispatchConditionFunction(const std::string& name, const std::vector<std::string>& arguments, double* result,
                               void* user);

}  // namespace condition
