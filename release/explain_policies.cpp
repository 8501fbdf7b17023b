#include "release/explain_policies.h"

#include "core/policy_report.h"
#include "foundation/base/clock.h"

namespace release {

void PrintPoliciesInForce(Console& console) {
  const std::vector<PolicyReportEntry> entries =
      DescribePolicies(policy::ReadMachinePolicies(), clock_seam::Clock().LocalTimeNow());
  for (const std::wstring& line : PolicyReportLines(entries)) console.Line(line);
}

}  // namespace release
