#include "core/manifest_check.h"

#include <memory>
#include <string>

#include "core/check_urls.h"
#include "core/policies_in_force.h"
#include "core/run_preparation.h"
#include "engine/update_run.h"

HRESULT ManifestCheck(IUpdThreadOwner& owner, UpdCheck kind) {
  // The run's state, the parsed manifest included, can be large: it lives on
  // the heap rather than on the worker thread's stack.
  auto run = std::make_unique<UpdRunContext>();
  const policy::MachinePolicies policies = TakeMachinePolicies();
  const std::wstring url = CheckUrl(kind, policies);
  HRESULT hr = PrepareRun(*run, url.c_str(), ManifestName(kind), owner.UpdateCallbackSide(),
                          owner.ActionCallbackSide(), owner.StopSourceSide());
  run->details = owner.RunDetailSide();
  ApplyRunPolicies(*run, policies);
  if (SUCCEEDED(hr)) hr = engine::RunUpdate(*run);
  return hr;
}
