#pragma once
// A DLL loaded at run time by full path. Entry points are looked up by name
// when first needed; an owner that keeps the DLL beyond the wrapper's life
// takes the handle out with Detach.

#include <windows.h>

#include "foundation/base/handles.h"

namespace WinMod {

class CWinModule {
 public:
  CWinModule() = default;
  virtual ~CWinModule() = default;  // the owned handle is freed with the wrapper
  CWinModule(const CWinModule&) = delete;
  CWinModule& operator=(const CWinModule&) = delete;

  virtual void Free() { module_.reset(); }

  // Frees what the wrapper holds, then loads path. A failure gives the system
  // error as a result code, or E_FAIL when the system reports none.
  HRESULT Load(const wchar_t* path);

  // Loads the file at fullPath and nothing else: a relative path is refused
  // (E_INVALIDARG), and the DLL's own folder comes first when its imports
  // are looked for, so no search order can put another file in its place.
  // For DLLs a manifest names, after their publisher check.
  HRESULT LoadExact(const wchar_t* fullPath);

  bool IsLoaded() const { return module_.valid(); }
  HMODULE Handle() const { return module_.get(); }
  HMODULE Detach() { return module_.release(); }

  FARPROC Proc(const char* name) const;

  template <typename Fn>
  Fn ProcAs(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Proc(name)));
  }

 private:
  handles::UniqueModule module_;
};

// The worker-thread body interface shared by every runnable of the component.
class IWinRunnable {
 public:
  virtual HRESULT Run() = 0;

 protected:
  ~IWinRunnable() = default;
};

}  // namespace WinMod
