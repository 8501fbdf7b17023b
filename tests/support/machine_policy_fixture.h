#pragma once
// The machine's policies for one test: the real key the component reads,
// HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Orbil\Update in the machine's own
// view, emptied first and removed when the fixture goes away. Every test
// program that sets it or runs the component's checks takes the ctest lock
// orbil_machine_policies, so no other program meets a policy set here.

#include <windows.h>

#include "product/machine_policy_names.h"
#include "tests/support/registry_fixture.h"

namespace testsupport {

class MachinePolicyFixture : public RegistryKeyFixture {
 public:
  MachinePolicyFixture() : RegistryKeyFixture(HKEY_LOCAL_MACHINE, policy::kPoliciesKey, KEY_WOW64_64KEY) {}

  void Set(policy::PolicyValue value, const std::wstring& text) const { SetString(policy::NameOf(value), text); }
  void Set(policy::PolicyValue value, DWORD number) const { SetDword(policy::NameOf(value), number); }
  void Clear(policy::PolicyValue value) const { DeleteValue(policy::NameOf(value)); }
};

}  // namespace testsupport
