#pragma once
// The reference of the condition language's functions and of act's verbs,
// made from the component's own tables: what "orbil-release help
// conditions" prints and the README carries, so that a function added to
// the table is documented where users read (a test compares the two).

#include <string>

namespace release {

// Two Markdown tables, one line each row.
std::wstring ConditionReference();

}  // namespace release
