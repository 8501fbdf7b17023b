#include "core/create_object.h"

#include "core/com_object.h"
#include "core/policy_report_object.h"
#include "core/upd_policy.h"
#include "core/upd_utility.h"
#include "orbilupd.h"
#include "product/log_settings.h"

namespace {

HRESULT StoreNew(IUnknown* object, void** out) {
  if (object == nullptr) return E_OUTOFMEMORY;
  *out = object;
  return S_OK;
}

}  // namespace

// The identifiers are tested in a fixed order: policy, utility, the second
// policy identifier, then the policy report. An unknown identifier leaves
// *object untouched.
extern "C" HRESULT __stdcall CreateObject(REFIID iid, void** object) {
  log_settings::ApplyOnce();
  if (object == nullptr) return E_POINTER;
  if (com::SameIid(iid, IID_IFreshet2)) return StoreNew(com::CreateWithFirstReference<CUpdPolicy>(), object);
  if (com::SameIid(iid, IID_IUpdUtility)) return StoreNew(com::CreateWithFirstReference<CUpdUtility>(), object);
  if (com::SameIid(iid, IID_IFreshet2Second)) return StoreNew(com::CreateWithFirstReference<CUpdPolicy>(), object);
  if (com::SameIid(iid, IID_IOrbilPolicyReport)) {
    return StoreNew(com::CreateWithFirstReference<CPolicyReport>(), object);
  }
  return E_NOINTERFACE;
}
