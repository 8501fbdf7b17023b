/*
 * Loads a DLL into the wrapper and looks up its entry points. Both loaders free the old module
 * before checking the path, so a refused or failed call leaves the wrapper empty.
 */
#include "foundation/base/win_module.h"

#include <shlwapi.h>

#include "foundation/base/result.h"

namespace WinMod {

HRESULT CWinModule::Load(const wchar_t* path) {
  Free();
  if (path == nullptr) return E_INVALIDARG;
  HMODULE module = ::LoadLibraryW(path);
  if (module == nullptr) return result::FailureFromLastError();
  module_.reset(module);
  return S_OK;
}

HRESULT CWinModule::LoadExact(const wchar_t* fullPath) {
  Free();
  if (fullPath == nullptr || *fullPath == L'\0' || ::PathIsRelativeW(fullPath)) return E_INVALIDARG;
  HMODULE module = ::LoadLibraryExW(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return result::FailureFromLastError();
  module_.reset(module);
  return S_OK;
}

// Gives null when nothing is loaded, also after Detach. The address holds only while the DLL stays
// loaded.
FARPROC CWinModule::Proc(const char* name) const {
  if (!module_.valid() || name == nullptr) return nullptr;
  return ::GetProcAddress(module_.get(), name);
}

}  // namespace WinMod
