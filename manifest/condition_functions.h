#pragma once
// The functions of the condition language and the dispatcher that the
// evaluator calls for every function call in an expression. The table is
// the one list of them: the dispatcher, the release tool's checks and its
// reference of the language all read it.

#include <cstddef>
#include <string>
#include <vector>

#include "manifest/condition_dispatcher.h"

namespace condition {

// A condition function: the call's arguments (already wide, their count
// within the entry's bounds) and its value slot. False when it refuses the
// arguments; the value then stays 0.0.
using ConditionFunction = bool (*)(const std::vector<std::wstring>& arguments, double* result);

struct ConditionFunctionEntry {
  const char* name;
  ConditionFunction function;
  // A call with fewer or more arguments is refused with the value 0.
  std::size_t leastArguments;
  std::size_t mostArguments;
  // For people: the arguments as a call writes them, and what it tests.
  const char* arguments;
  const char* reads;
};

// The table in the order it is searched: fbv, flv, f3v, act, ick, rck,
// rollout.
const std::vector<ConditionFunctionEntry>& ConditionFunctionTable();

// The entry whose name equals name without regard to ASCII case, or null.
const ConditionFunctionEntry* FindConditionFunction(const std::string& name);

// Finds name (without regard to ASCII case) in the table and calls the first
// match with the arguments converted from the thread's ANSI code page;
// returns that function's success flag. No match, or a number of arguments
// outside the entry's bounds: false, with the value 0. The user value is
// not used. Nothing is thrown.
bool DispatchConditionFunction(const std::string& name, const std::vector<std::string>& arguments, double* result,
                               void* user);

}  // namespace condition
