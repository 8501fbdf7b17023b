#pragma once
// The verbs of the "act" condition function, with the arguments each takes
// (the verb itself counted): the one list of them, which act and the release
// tool's checks both read.

#include <cstddef>
#include <string>
#include <vector>

namespace condition {

struct ActionVerb {
  const wchar_t* name;
  std::size_t leastArguments;
  std::size_t mostArguments;
  // For people: the call as a manifest writes it, and what it does.
  const char* call;
  const char* does;
};

// exec, execs, regdll.
const std::vector<ActionVerb>& ActionVerbTable();

// The verb that equals name without regard to ASCII case, or null.
const ActionVerb* FindActionVerb(const std::wstring& name);

}  // namespace condition
