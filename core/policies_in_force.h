#pragma once
// The machine's policies where a check, a host-driven run or a utility
// download starts: read anew each time, so that what Group Policy changed
// counts from the next one on, and the part every request of the process
// shares (the accepted domains they add) put in force for what follows.

#include "engine/upd_run_context.h"
#include "product/machine_policies.h"

// Reads the policies (product/machine_policies.h) and puts the accepted
// domains they add in force for the process's requests, and their rollout
// ring for the conditions evaluated from here on.
policy::MachinePolicies TakeMachinePolicies();

// What of the policies a run carries with it: the hours in which its
// program set may be replaced at once.
void ApplyRunPolicies(UpdRunContext& run, const policy::MachinePolicies& policies);
