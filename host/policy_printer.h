#pragma once
// The machine's policies as the component reports them (IOrbilPolicyReport):
// each value an administrator set and what it changes, or why it is
// ignored, printed before a check so that what follows can be read with it.

#include "host/component.h"
#include "host/output.h"

namespace host {

// "policies in force on this machine:" and one line "  NAME = VALUE: EFFECT"
// per policy, or "policies in force on this machine: none"; a component
// without the report says so in one line.
void PrintPolicies(Component& component, Output& output);

// The value of the policy name when the component follows it ("0" for
// RolloutRing 0), or empty when it is not set, is ignored, or the
// component gives no report.
std::wstring FollowedPolicy(Component& component, const wchar_t* name);

}  // namespace host
