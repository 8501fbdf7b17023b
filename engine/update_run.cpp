#include "engine/update_run.h"

// Placeholder until the run pipeline lands: nothing is fetched or installed.
namespace engine {

HRESULT RunUpdate(UpdRunContext&) { return E_NOTIMPL; }
HRESULT UpdateLib(UpdRunContext&) { return E_NOTIMPL; }
HRESULT UpdateBin(UpdRunContext&) { return E_NOTIMPL; }

int ReportStatus(UpdRunContext& run, DWORD status, DWORD progress) {
  run.status = static_cast<LONG>(status);
  return run.callback != nullptr ? run.callback->OnUpdateStatus(status, progress) : 1;
}

}  // namespace engine
