/*
 * Resolves a function name from a condition expression and calls its implementation behind one set
 * of guards. Dispatch searches the static table from the top, checks the argument count against
 * the entry's bounds, widens the arguments and calls through the entry's pointer. The
 * implementations can therefore index arguments up to their minimum count without checking it.
 * Anything derived from std::exception ends here as a false return with the value 0.0.
 */
#include "manifest/condition_functions.h"

#include <exception>

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "manifest/condition_function_list.h"
#include "manifest/walk_observer.h"

namespace condition {

const std::vector<ConditionFunctionEntry>& ConditionFunctionTable() {
  // Built on the first call and kept until the process ends, so the entry pointers that
  // FindConditionFunction hands out stay valid.
  static const std::vector<ConditionFunctionEntry> table = {
      {"fbv", FunctionFbv, 3, 3, "path, operator, version",
       "the version resource of the program file at path (0.0.0.0 when the file or its version resource is "
       "missing)"},
      {"flv", FunctionFlv, 3, 3, "path, operator, version",
       "the HLRZ header version of the library file at path, else the version recorded for its file name under "
       "HKLM\\SOFTWARE\\Orbil\\update, else 0.0.0.0"},
      {"f3v", FunctionF3v, 3, 3, "path, operator, version",
       "the version recorded for the file name of path under HKLM\\SOFTWARE\\Orbil\\update (0.0.0.0 when none)"},
      {"act", FunctionAct, 2, 4, "verb, path [, parameters [, function name]]",
       "runs an action on the file at path when it exists and its publisher is trusted (the verbs below); 1 when "
       "a program was started"},
      {"ick", FunctionIck, 3, 3, "file:section:key, operator, number",
       "the unsigned number under key in section of the INI file (0 when missing or not a number)"},
      {"rck", FunctionRck, 3, 3, "hive:key path:value name, operator, number",
       "the REG_DWORD value under HKLM, HKCU or HKCR (false whatever the operator when it is missing or of "
       "another type)"},
      {"rollout", FunctionRollout, 2, 2, "percent, salt",
       "1 when this machine's bucket for salt (the SHA-256 of the machine number under "
       "HKLM\\SOFTWARE\\Orbil\\Rollout and salt, modulo 10,000) lies below percent x 100; percent has up to two "
       "decimals"},
  };
  return table;
}

const ConditionFunctionEntry* FindConditionFunction(const std::string& name) {
  for (const ConditionFunctionEntry& entry : ConditionFunctionTable()) {
    if (ascii::EqualsNoCase(name, std::string(entry.name))) return &entry;
  }
  return nullptr;
}

bool DispatchConditionFunction(const std::string& name, const std::vector<std::string>& arguments, double* result,
                               void* /*user*/) {
  if (result == nullptr) return false;
  const ConditionFunctionEntry* entry = FindConditionFunction(name);
  if (entry == nullptr) return false;
  // For example, act takes 2 to 4 arguments, so a call with one or five stops here before anything
  // is converted.
  if (arguments.size() < entry->leastArguments || arguments.size() > entry->mostArguments) {
    *result = 0.0;
    return false;
  }
  // A function never raises into the evaluator: a text that does not
  // convert, or no memory, is a call refused.
  try {
    std::vector<std::wstring> wide;
    wide.reserve(arguments.size());
    // The same code page that ConditionValue narrows the expression with, so characters outside
    // ASCII come back as they were written.
    for (const std::string& argument : arguments) wide.push_back(text::ToWide(argument, text::kThreadAnsi));
    // A watched walk is a dry run: it performs no action.
    if (entry->function == FunctionAct) {
      if (manifest::WalkObserver* observer = manifest::CurrentWalkObserver()) {
        observer->OnActionRefused(wide);
        *result = 0.0;
        return false;
      }
    }
    return entry->function(wide, result);
  } catch (const std::exception&) {
    *result = 0.0;
    return false;
  }
}

}  // namespace condition
