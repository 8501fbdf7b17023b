#include <windows.h>

#include "foundation/base/ascii.h"
#include "foundation/files/log_file.h"
#include "foundation/trust/trusted_file.h"
#include "manifest/action_verbs.h"
#include "manifest/condition_function_list.h"
#include "manifest/path_macro.h"
#include "manifest/run_dll_func.h"
#include "manifest/shell_start.h"

namespace condition {
namespace {

constexpr INT kShowNormal = SW_SHOWNORMAL;  // 5
constexpr INT kShowHidden = SW_HIDE;        // 0

bool VerbIs(const std::wstring& verb, const wchar_t* name) { return ascii::EqualsNoCase(verb, std::wstring(name)); }

}  // namespace

const std::vector<ActionVerb>& ActionVerbTable() {
  static const std::vector<ActionVerb> table = {
      {L"exec", 2, 3, "act(\"exec\", path [, parameters])",
       "starts the program at path with the parameters, shown normally"},
      {L"execs", 2, 3, "act(\"execs\", path [, parameters])", "the same, hidden"},
      {L"regdll", 4, 4, "act(\"regdll\", path, value, function name)",
       "loads the DLL at path and calls its export with the value text (the value of the call stays 0)"},
  };
  return table;
}

const ActionVerb* FindActionVerb(const std::wstring& name) {
  for (const ActionVerb& verb : ActionVerbTable()) {
    if (VerbIs(name, verb.name)) return &verb;
  }
  return nullptr;
}

// act(verb, path [, parameters [, function name]]). A path is started or
// loaded only when a manifest may name it (a full path on a drive, or below
// a path macro), it exists and its publisher is trusted, and only as the
// file that was checked: it stays held from the check until the start.
// Without parameters they are empty. A verb the table does not know, or one
// called with a number of arguments it does not take, does nothing. A DLL
// call leaves the value at 0, as nothing tells whether the function ran.
bool FunctionAct(const std::vector<std::wstring>& arguments, double* result) {
  *result = 0.0;
  const std::wstring& verb = arguments.at(0);
  std::wstring path = arguments.at(1);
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

  const ActionVerb* known = FindActionVerb(verb);
  if (known == nullptr || arguments.size() < known->leastArguments || arguments.size() > known->mostArguments) {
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
    RunDllFunc(parameters, arguments.at(3), file.FullPath());
    return true;
  }
  return false;
}

}  // namespace condition
