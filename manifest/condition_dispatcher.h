#pragma once
// The evaluator's window on the machine: every function call in a condition
// expression goes through one dispatcher, which looks the name up in the
// table of condition functions. Narrow texts in the thread's ANSI code page.

#include <string>
#include <vector>

// Leaves the call's value in *result (preset to 0.0) and returns whether a
// function took the call; the evaluator uses only the value.
using ConditionDispatcher = bool (*)(const std::string& name, const std::vector<std::string>& arguments,
                                     double* result, void* user);
