#pragma once
// Combine and notify handler DLLs: a DLL a manifest names that hands out a
// helper object through its export "CreateUpdateHelper". The binary shape
// below is fixed so the product's own handler DLLs fit.

#include <windows.h>

#include <string>

namespace engine {

// {00140123-5CCE-4279-BD9B-11D66677BB76}
extern const GUID kUpdateHelperIid;

// The helper object, every operation __stdcall, in slot order.
class IUpdateHelper {
 public:
  virtual HRESULT __stdcall QueryInterface(const GUID& iid, void** out) = 0;
  virtual ULONG __stdcall AddRef() = 0;
  virtual ULONG __stdcall Release() = 0;
  // Merges the difference file at path into its library.
  virtual HRESULT __stdcall Combine(const wchar_t* path) = 0;
  // Tells whoever the helper serves that the library at path changed.
  virtual HRESULT __stdcall Notify(const wchar_t* path) = 0;

 protected:
  ~IUpdateHelper() = default;
};

using CreateUpdateHelperFn = HRESULT(__stdcall*)(const GUID& iid, void** out);

enum class HelperOperation { kCombine, kNotify };

enum class HelperOutcome {
  kRan,           // the helper was made and its operation called
  kRefused,       // the handler's publisher is not trusted: it was not loaded
  kUnavailable,   // it is missing, could not be loaded, has no export or made no helper
};

// Checks the handler DLL's publisher under its full path, loads that very
// file, makes a helper and calls its operation with filePath, then releases
// the helper and unloads the DLL. A handler that is there but refused writes
// the log line of the step that asked for it; the other failures are silent.
HelperOutcome RunUpdateHelper(const std::wstring& handler, HelperOperation operation, const std::wstring& filePath);

}  // namespace engine
