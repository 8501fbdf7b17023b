/*
 * Reads the machine's policies and spreads them: accepted domains and rollout ring process-wide,
 * replacement hours into a single run.
 */
#include "core/policies_in_force.h"

#include "transfer/url_check.h"

policy::MachinePolicies TakeMachinePolicies() {
  policy::MachinePolicies policies = policy::ReadMachinePolicies();
  transfer::SetPolicyAcceptedDomains(policies.acceptedDomains);
  policy::TakeRolloutRing(policies.rolloutRing);
  return policies;
}

void ApplyRunPolicies(UpdRunContext& run, const policy::MachinePolicies& policies) {
  run.programReplaceHours = policies.programReplaceHours;
}
