#pragma once
// What the component would refuse or mishandle, checked with the component's
// own code before anything is written: a condition its parser rejects, a
// target path it cannot expand, a download URL its host check refuses.

#include <string>

#include "release/problem.h"

namespace release {

// Empty when the expression parses as the component parses conditions and
// actions; otherwise the parser's message, or the note that the parser
// abandons a call (which it does silently, giving 0). Function calls are not
// made (they would look at this machine, or act on it); a division by zero
// that only the missing function values cause is no parse error.
std::wstring ConditionProblem(const std::wstring& expression);

// Empty when the component takes path from a manifest: one of its path
// macros (%apppath%, %appdata%, %appconfig%, %appupdate%, %system32%,
// %program files%) or a full path on a drive, neither naming a stream or a
// device; otherwise why not (manifest/manifest_names.h: PathProblem).
std::wstring TargetPathProblem(const std::wstring& path);

// Empty when the component's download check accepts url (one of the update
// service's domains, splittable, host and path within 260 characters).
std::wstring UrlProblem(const std::wstring& url);

}  // namespace release
