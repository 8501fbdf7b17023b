#include "release/explain_policies.h"

#include "foundation/base/clock.h"
#include "product/policy_report.h"

namespace release {

void PrintPoliciesInForce(Console& console) {
  const std::vector<PolicyReportEntry> entries =
      DescribePolicies(policy::ReadMachinePolicies(), clock_seam::Clock().LocalTimeNow());
  for (const std::wstring& line : PolicyReportLines(entries)) console.Line(line);
}

}  // namespace release
