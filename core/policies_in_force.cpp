#include "core/policies_in_force.h"

#include "transfer/url_check.h"

policy::MachinePolicies TakeMachinePolicies() {
  policy::MachinePolicies policies = policy::ReadMachinePolicies();
  transfer::SetPolicyAcceptedDomains(policies.acceptedDomains);
  return policies;
}

void ApplyRunPolicies(UpdRunContext& run, const policy::MachinePolicies& policies) {
  run.programReplaceHours = policies.programReplaceHours;
}
