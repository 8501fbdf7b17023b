#pragma once
// Where an administrator's policies for the component live, and the names of
// the values it reads there. This table is the one list of those names: the
// reader reads these and no others, and tests/product/check_policy_template.py
// compares the Group Policy template (policy/orbil.admx, its en-US strings)
// and the README's table of settings against it, so none of them can drift.

namespace policy {

// Under HKEY_LOCAL_MACHINE, in the machine's own (64-bit) view: the place
// Group Policy writes to, and only administrators can. The key is the same
// for every build of the product, so it is not rewritten for partner builds.
constexpr wchar_t kPoliciesKey[] = L"SOFTWARE\\Policies\\Orbil\\Update";

enum class PolicyValueType { kText, kNumber };  // REG_SZ, REG_DWORD

struct PolicyValueName {
  const wchar_t* name;
  PolicyValueType type;
};

// Indexes into kPolicyValues, in the order the template and the reports
// list them.
enum PolicyValue {
  kUpdateBaseUrl,
  kAcceptedDomains,
  kScheduledUpdates,
  kQuickCheckMinutes,
  kRolloutRing,
  kProgramReplaceHours,
  kPolicyValueCount
};

constexpr PolicyValueName kPolicyValues[kPolicyValueCount] = {
    {L"UpdateBaseUrl", PolicyValueType::kText},
    {L"AcceptedDomains", PolicyValueType::kText},
    {L"ScheduledUpdates", PolicyValueType::kNumber},
    {L"QuickCheckMinutes", PolicyValueType::kNumber},
    {L"RolloutRing", PolicyValueType::kNumber},
    {L"ProgramReplaceHours", PolicyValueType::kText},
};

inline const wchar_t* NameOf(PolicyValue value) { return kPolicyValues[value].name; }

}  // namespace policy
