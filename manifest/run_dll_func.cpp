/*
 * Loads a DLL, looks up one export and calls it with a wide text, logging each stage. An empty
 * path or name, a file that does not exist or a failed load ends the call early; a missing export
 * is logged as address 0 and skipped. The function's own answer goes to the log and not to the
 * caller.
 */
#include "manifest/run_dll_func.h"

#include <windows.h>

#include <cstdint>
#include <exception>

#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/files/file_exists.h"
#include "foundation/files/log_file.h"

namespace {

constexpr int kNoAnswer = -1;

using DllValueFunction = int(__cdecl*)(const wchar_t* value, DWORD byteSize);

// The log prints handles and addresses as 32-bit numbers, as this is a
// 32-bit component.
unsigned LogAddress(const void* address) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace

int RunDllFunc(const std::wstring& value, const std::wstring& functionName, const std::wstring& dllPath) {
  if (dllPath.empty() || functionName.empty() || !IsExistingFile(dllPath)) return kNoAnswer;

  // Declared outside the try block, so the DLL stays loaded until the handler below has finished
  // with any exception it threw.
  WinMod::CWinModule module;
  module.LoadExact(dllPath.c_str());
  GetLog()->WriteLog(L"RunDllFunc: Dll Module = 0x%x", LogAddress(module.Handle()));
  if (!module.IsLoaded()) return kNoAnswer;

  try {
    const std::string exportName = text::ToNarrow(functionName, text::kThreadAnsi);
    const auto function = module.ProcAs<DllValueFunction>(exportName.c_str());
    // Bytes, not characters: with the 2-byte wchar_t of Windows, "abc" gives 6.
    const DWORD byteSize = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    GetLog()->WriteLog(L"RunDllFunc: Dll Func = 0x%x, pszVale = %s, cbSize=%d",
                       LogAddress(reinterpret_cast<const void*>(function)), value.c_str(), static_cast<int>(byteSize));
    if (function != nullptr) {
      const int answer = function(value.c_str(), byteSize);
      GetLog()->WriteLog(L"RunDllFunc: Func RetValue = %d", answer);
    }
  } catch (...) {
    GetLog()->WriteLog(L"RunDllFunc: Func catch");
  }
  return kNoAnswer;  // the module is unloaded on the way out
}
