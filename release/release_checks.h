#pragma once
// What the component would refuse or mishandle, checked with the component's
// own code before anything is written: a target path it cannot expand, a
// download URL its host check refuses. Conditions: release/condition_check.h.

#include <string>

#include "release/problem.h"

namespace release {

// Empty when the component takes path from a manifest: one of its path
// macros (%apppath%, %appdata%, %appconfig%, %appupdate%, %system32%,
// %program files%) or a full path on a drive, neither naming a stream or a
// device; otherwise why not (manifest/manifest_names.h: PathProblem).
std::wstring TargetPathProblem(const std::wstring& path);

// Empty when the component's download check accepts url (one of the update
// service's domains, splittable, host and path within 260 characters).
std::wstring UrlProblem(const std::wstring& url);

}  // namespace release
