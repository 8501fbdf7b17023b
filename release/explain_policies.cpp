#include "release/explain_policies.h"

#include "foundation/base/clock.h"
#include "product/policy_report.h"

namespace release {

void PrintPoliciesInForce(Console& console) {
  const std::vector<policy::ReportEntry> entries =
      policy::DescribePolicies(policy::ReadMachinePolicies(), clock_seam::Clock().LocalTimeNow());
  for (const std::wstring& line : policy::ReportLines(entries)) console.Line(line);
}

}  // namespace release
