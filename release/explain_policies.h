#pragma once
// What explain says about the machine it runs on beyond the installation:
// the policies an administrator set for the component, and what each
// changes (product/policy_report.h).

#include "release/console.h"
#include "release/json_writer.h"

namespace release {

void PrintPoliciesInForce(Console& console);

// The same as JSON: [{"name", "value", "effect", "followed"}].
JsonValue PoliciesInForceJson();

}  // namespace release
