/*
 * Finds the host executable's folder, loads the DLL from there by full path and keeps its factory
 * for the commands. Load must succeed before the factory is used.
 */
#include "host/component.h"

#include <vector>

namespace host {

std::wstring HostFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::wstring();
    // A path that does not fit comes back cut, with the buffer's full size as its length, so only
    // a smaller length is complete. Otherwise the buffer doubles, 260 to 520 and on.
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const std::size_t slash = path.find_last_of(L'\\');
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Component::~Component() {
  if (module_ != nullptr) ::FreeLibrary(module_);
}

bool Component::Load(std::wstring* error) {
  const std::wstring path = HostFolder() + L"\\orbilupd.dll";
  module_ = ::LoadLibraryW(path.c_str());
  if (module_ == nullptr) {
    *error = L"cannot load " + path + L" (system error " + std::to_wstring(::GetLastError()) +
             L"): orbilupd.dll must lie beside orbil-host.exe";
    return false;
  }
  create_ = reinterpret_cast<OrbilCreateObjectFn>(reinterpret_cast<void*>(::GetProcAddress(module_, "CreateObject")));
  if (create_ == nullptr) {
    *error = path + L" exports no CreateObject";
    // The module stays loaded here; the destructor frees it.
    return false;
  }
  return true;
}

}  // namespace host
