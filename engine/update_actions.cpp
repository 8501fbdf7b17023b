#include "engine/update_actions.h"

// Placeholder until the actions land: no step does anything.
namespace engine {

HRESULT DoAction(UpdRunContext&) { return S_OK; }
HRESULT DoCombine(UpdRunContext&) { return S_OK; }
HRESULT DoNotify(UpdRunContext&) { return S_OK; }

}  // namespace engine
