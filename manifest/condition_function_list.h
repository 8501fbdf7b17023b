#pragma once
// The condition functions. Each sets its value slot to 1.0 or 0.0. How many
// arguments each takes is the table's (manifest/condition_functions.cpp):
// the dispatcher calls a function only with a count within its bounds, and
// the functions read their arguments with at(), so a call that slipped past
// would be refused rather than read out of bounds.

#include <string>
#include <vector>

namespace condition {

// fbv(path, operator, version): the version resource of a program file.
bool FunctionFbv(const std::vector<std::wstring>& arguments, double* result);
// flv(path, operator, version): a library file's header version, else its
// registry version.
bool FunctionFlv(const std::vector<std::wstring>& arguments, double* result);
// f3v(path, operator, version): the registry version of the file name.
bool FunctionF3v(const std::vector<std::wstring>& arguments, double* result);
// act(verb, path, parameters [, function name]): a post-update action.
bool FunctionAct(const std::vector<std::wstring>& arguments, double* result);
// ick(file:section:key, operator, number): an unsigned number in an INI file.
bool FunctionIck(const std::vector<std::wstring>& arguments, double* result);
// rck(hive:key path:value name, operator, number): a REG_DWORD value.
bool FunctionRck(const std::vector<std::wstring>& arguments, double* result);
// rollout(percent, salt): 1 when this machine's bucket for the salt lies in
// the first percent (up to two decimals), else 0. An older component knows
// no such function and gives 0, so a staged file is guarded as "rollout(...)"
// or "... && rollout(...)", where 0 means not taken.
bool FunctionRollout(const std::vector<std::wstring>& arguments, double* result);

}  // namespace condition
