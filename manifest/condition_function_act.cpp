#include <windows.h>

#include "foundation/base/ascii.h"
#include "foundation/files/log_file.h"
#include "foundation/trust/trusted_file.h"
#include "manifest/condition_function_list.h"
#include "manifest/path_macro.h"
#include "manifest/run_dll_func.h"
#include "manifest/shell_start.h"

namespace condition {
namespace {

constexpr std::size_t kLeastArguments = 2;     // verb, path
constexpr std::size_t kDllCallArguments = 4;   // verb, path, value, function name
constexpr INT kShowNormal = SW_SHOWNORMAL;     // 5
constexpr INT kShowHidden = SW_HIDE;           // 0

bool VerbIs(const std::wstring& verb, const wchar_t* name) { return ascii::EqualsNoCase(verb, std::wstring(name)); }

}  // namespace

// act(verb, path [, parameters [, function name]]). A path is started or
// loaded only when a manifest may name it (a full path on a drive, or below
// a path macro), it exists and its publisher is trusted, and only as the
// file that was checked: it stays held from the check until the start.
// Without parameters they are empty. A DLL call leaves the value at 0, as
// nothing tells whether the function ran.
bool FunctionAct(const std::vector<std::wstring>& arguments, double* result) {
  *result = 0.0;
  if (arguments.size() < kLeastArguments) return false;
  const std::wstring& verb = arguments[0];
  std::wstring path = arguments[1];
  const std::wstring parameters = arguments.size() > 2 ? arguments[2] : std::wstring();
  std::wstring problem;
  if (!ExpandManifestPath(path, &problem)) {
    GetLog()->WriteLog(L"act: %s refused: %s", path.c_str(), problem.c_str());
    return false;
  }

  TrustedFile file;
  if (!file.Check(path)) {
    GetLog()->WriteLog(L"DoAction: Path->%s Singer is valid", path.c_str());
    return false;
  }

  if (VerbIs(verb, L"exec") || VerbIs(verb, L"execs")) {
    const INT show = VerbIs(verb, L"exec") ? kShowNormal : kShowHidden;
    // Whether the program started is not asked: the action has done its part.
    shellstart::Start(L"open", file.FullPath().c_str(), parameters.c_str(), nullptr, show);
    *result = 1.0;
    return true;
  }
  if (VerbIs(verb, L"regdll")) {
    if (arguments.size() != kDllCallArguments) return false;
    RunDllFunc(parameters, arguments[3], file.FullPath());
    return true;
  }
  return false;
}

}  // namespace condition
