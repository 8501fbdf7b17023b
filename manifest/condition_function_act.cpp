#include "manifest/condition_function_list.h"

namespace condition {

// Post-update actions are not part of this build yet: every call is refused
// with the value 0.
bool FunctionAct(const std::vector<std::wstring>& /*arguments*/, double* result) {
  *result = 0.0;
  return false;
}

}  // namespace condition
