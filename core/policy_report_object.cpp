/*
 * Turns one reading of the policies and the local time into entries, handed to the sink in order
 * before the call returns.
 */
#include "core/policy_report_object.h"

#include "foundation/base/clock.h"
#include "foundation/base/result.h"
#include "product/policy_report.h"

HRESULT __stdcall CPolicyReport::ReportPolicies(IOrbilPolicySink* sink) {
  if (sink == nullptr) return E_POINTER;
  return result::Guard([&]() -> HRESULT {
    const std::vector<policy::ReportEntry> entries =
        policy::DescribePolicies(policy::ReadMachinePolicies(), clock_seam::Clock().LocalTimeNow());
    for (const policy::ReportEntry& entry : entries) {
      // The strings belong to entries, so these pointers die when the call ends.
      sink->OnPolicy(entry.name.c_str(), entry.value.c_str(), entry.effect.c_str(), entry.followed ? 1 : 0);
    }
    return S_OK;
  });
}
