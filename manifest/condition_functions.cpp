#include "manifest/condition_functions.h"

#include <exception>

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "manifest/condition_function_list.h"
#include "manifest/walk_observer.h"

namespace condition {

const std::vector<ConditionFunctionEntry>& ConditionFunctionTable() {
  static const std::vector<ConditionFunctionEntry> table = {
      {"fbv", FunctionFbv}, {"flv", FunctionFlv}, {"f3v", FunctionF3v},
      {"act", FunctionAct}, {"ick", FunctionIck}, {"rck", FunctionRck},
      {"rollout", FunctionRollout},
  };
  return table;
}

bool DispatchConditionFunction(const std::string& name, const std::vector<std::string>& arguments, double* result,
                               void* /*user*/) {
  if (result == nullptr) return false;
  for (const ConditionFunctionEntry& entry : ConditionFunctionTable()) {
    if (!ascii::EqualsNoCase(name, std::string(entry.name))) continue;
    // A function never raises into the evaluator: a text that does not
    // convert, or no memory, is a call refused.
    try {
      std::vector<std::wstring> wide;
      wide.reserve(arguments.size());
      for (const std::string& argument : arguments) wide.push_back(text::ToWide(argument, text::kThreadAnsi));
      // A watched walk is a dry run: it performs no action.
      if (entry.function == FunctionAct) {
        if (manifest::WalkObserver* observer = manifest::CurrentWalkObserver()) {
          observer->OnActionRefused(wide);
          *result = 0.0;
          return false;
        }
      }
      return entry.function(wide, result);
    } catch (const std::exception&) {
      *result = 0.0;
      return false;
    }
  }
  return false;
}

}  // namespace condition
