/*
 * Reads the machine's policies afresh on each call, has them described for the current local time,
 * and gives the entries either as console lines or as JSON objects.
 */
#include "release/explain_policies.h"

#include "foundation/base/clock.h"
#include "product/policy_report.h"

namespace release {

void PrintPoliciesInForce(Console& console) {
  const std::vector<policy::ReportEntry> entries =
      policy::DescribePolicies(policy::ReadMachinePolicies(), clock_seam::Clock().LocalTimeNow());
  for (const std::wstring& line : policy::ReportLines(entries)) console.Line(line);
}

JsonValue PoliciesInForceJson() {
  // Starts as an empty array, so a machine without entries still yields an array and a reader need
  // not handle null.
  JsonValue policies = JsonValue::Array();
  for (const policy::ReportEntry& entry :
       policy::DescribePolicies(policy::ReadMachinePolicies(), clock_seam::Clock().LocalTimeNow())) {
    JsonValue one = JsonValue::Object();
    one.Set(L"name", JsonValue::String(entry.name))
        .Set(L"value", JsonValue::String(entry.value))
        .Set(L"effect", JsonValue::String(entry.effect))
        .Set(L"followed", JsonValue::Bool(entry.followed));
    policies.Push(std::move(one));
  }
  return policies;
}

}  // namespace release
