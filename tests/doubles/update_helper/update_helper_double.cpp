// Test double of a combine and notify handler DLL. CreateUpdateHelper hands
// out a helper for the helper interface identifier; the helper records every
// call (tests/doubles/double_record.h), and so does loading and unloading
// the DLL, so a test sees whether the component loaded the handler at all,
// which file it loaded, and that the helper went before the DLL.
// With the environment variable ORBIL_HELPER_REFUSE set, no helper is made.

#include <windows.h>
#include <objbase.h>

#include "tests/doubles/double_record.h"

namespace {

HMODULE g_self = nullptr;

// {00140123-5CCE-4279-BD9B-11D66677BB76}
const GUID kUpdateHelperIid = {0x00140123, 0x5CCE, 0x4279, {0xBD, 0x9B, 0x11, 0xD6, 0x66, 0x77, 0xBB, 0x76}};

bool SameGuid(const GUID& a, const GUID& b) {
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  for (unsigned i = 0; i < sizeof(GUID); ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

class UpdateHelper {
 public:
  virtual HRESULT __stdcall QueryInterface(const GUID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!SameGuid(iid, kUpdateHelperIid)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  virtual ULONG __stdcall AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&count_)); }
  virtual ULONG __stdcall Release() {
    const LONG left = ::InterlockedDecrement(&count_);
    if (left == 0) {
      doublerecord::Append(g_self, L"release");
      delete this;
    }
    return static_cast<ULONG>(left);
  }
  virtual HRESULT __stdcall Combine(const wchar_t* path) {
    doublerecord::Append(g_self, L"combine", path);
    return S_OK;
  }
  virtual HRESULT __stdcall Notify(const wchar_t* path) {
    doublerecord::Append(g_self, L"notify", path);
    return S_OK;
  }

 private:
  virtual ~UpdateHelper() = default;
  LONG count_ = 1;
};

}  // namespace

extern "C" HRESULT __stdcall CreateUpdateHelper(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  wchar_t iidText[40] = {};
  ::StringFromGUID2(iid, iidText, 40);
  doublerecord::Append(g_self, L"create", iidText);
  if (!SameGuid(iid, kUpdateHelperIid)) return E_NOINTERFACE;
  if (::GetEnvironmentVariableW(L"ORBIL_HELPER_REFUSE", nullptr, 0) != 0) return E_FAIL;
  *out = new UpdateHelper();
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
    doublerecord::Append(g_self, L"load");
  } else if (reason == DLL_PROCESS_DETACH) {
    doublerecord::Append(g_self, L"unload");
  }
  return TRUE;
}
