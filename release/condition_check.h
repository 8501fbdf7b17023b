#pragma once
// A condition or action of release.ini read as the component reads it: with
// its own parser, its own table of functions (with their argument counts)
// and its own table of act's verbs. A call the component would abandon, an
// unknown function or verb, or a call with arguments the function does not
// take all count as 0 in the field, silently: here each is a problem, found
// at a column of the expression. Nothing is called.

#include <cstddef>
#include <string>

namespace release {

struct ConditionFinding {
  std::wstring reason;  // empty: the expression is sound
  std::size_t column = 0;  // 1-based, in the expression's characters
};

ConditionFinding CheckCondition(const std::wstring& expression);

// "fbv, flv, f3v, act, ick, rck" and "exec, execs, regdll", from the tables.
std::wstring KnownFunctionNames();
std::wstring KnownVerbNames();

}  // namespace release
