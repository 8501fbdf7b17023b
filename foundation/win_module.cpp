/*
 * Holds one library at a time and looks up its functions; Load frees the old one first, so a
 * failed Load leaves the wrapper empty.
 */
#include "foundation/win_module.h"

#include "foundation/result.h"

namespace WinMod {

HRESULT CWinModule::Load(const wchar_t* path) {
  Free();
  if (path == nullptr) return E_INVALIDARG;
  HMODULE module = ::LoadLibraryW(path);
  if (module == nullptr) return result::FailureFromLastError();
  module_.reset(module);
  return S_OK;
}

FARPROC CWinModule::Proc(const char* name) const {
  if (!module_.valid() || name == nullptr) return nullptr;
  return ::GetProcAddress(module_.get(), name);
}

}  // namespace WinMod
