#include <windows.h>

#include "foundation/files/log_file.h"
#include "manifest/condition_function_args.h"
#include "manifest/condition_function_list.h"
#include "manifest/path_macro.h"
#include "manifest/version_value.h"

namespace condition {

bool FunctionIck(const std::vector<std::wstring>& arguments, double* result) {
  *result = 0.0;
  const std::vector<std::wstring> fields = SplitLocation(arguments.at(0));
  const std::wstring& op = arguments.at(1);
  const std::wstring& given = arguments.at(2);
  if (fields.size() < 3) return false;
  std::wstring file = fields[0];
  // Only a file a manifest may name is read: the call fails otherwise.
  std::wstring problem;
  if (!ExpandManifestPath(file, &problem)) {
    GetLog()->WriteLog(L"ick: %s refused: %s", file.c_str(), problem.c_str());
    return false;
  }
  // A key that is missing or not a number reads as 0 and is compared all
  // the same.
  const UINT value = ::GetPrivateProfileIntW(fields[1].c_str(), fields[2].c_str(), 0, file.c_str());
  const std::uint32_t number = ScanUnsigned32(given);
  const bool holds = ApplyCompareOperator<std::uint32_t>(ParseCompareOperator(op), value, number);
  *result = holds ? 1.0 : 0.0;
  return true;
}

}  // namespace condition
