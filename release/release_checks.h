#pragma once
// What the component would refuse or mishandle, checked with the component's
// own code before anything is written: a target path it cannot expand, a
// download URL its host check refuses. Conditions: release/condition_check.h.

#include <string>

#include "release/problem.h"

namespace release {

// Empty when path begins with one of the component's path macros
// (%apppath%, %appdata%, %appconfig%, %appupdate%, %system32%, %program files%)
// or is a full path; otherwise why not.
std::wstring TargetPathProblem(const std::wstring& path);

// Empty when the component's download check accepts url (one of the update
// service's domains, splittable, host and path within 260 characters).
std::wstring UrlProblem(const std::wstring& url);

}  // namespace release
