#pragma once
// The binary interface of the scanning engine's updater library
// "vsignup.dll", which lies outside the component: its factory, the updater
// object it hands out and the records that cross to it. The component is a
// 32-bit DLL; the record layouts below are those of that build.

#include <windows.h>
#include <unknwn.h>

#include <cstddef>

#include "core/engine_update_callback.h"

namespace vsignup {

constexpr wchar_t kLibraryName[] = L"vsignup.dll";
constexpr char kFactoryName[] = "ZRVsupCreateObject";

// {EF9CC682-9035-4697-B271-59BC9565F20B}
constexpr GUID kIidUpdater = {0xEF9CC682, 0x9035, 0x4697, {0xB2, 0x71, 0x59, 0xBC, 0x95, 0x65, 0xF2, 0x0B}};

// The updater object: IUnknown's three operations, then these, all
// __stdcall, in slot order.
class IVsgUpdater : public IUnknown {
 public:
  virtual HRESULT __stdcall Initialise(const DWORD* record) = 0;  // slot 3
  virtual HRESULT __stdcall Uninitialise() = 0;                   // slot 4
  virtual HRESULT __stdcall Reserved() = 0;                       // slot 5, never called
  virtual HRESULT __stdcall Update(const BYTE* request, BYTE* result) = 0;  // slot 6
  // May be called from another thread while Update runs, to make it return.
  virtual HRESULT __stdcall Cancel() = 0;  // slot 7
};

using FactoryFn = HRESULT(__stdcall*)(const GUID& iid, void** out, DWORD reserved);

// Initialisation record: its size, then 0 and 2.
constexpr DWORD kInitialiseRecord[3] = {12, 0, 2};

// The request of one update: the engine callback the updater reports to.
struct UpdateRequest {
  DWORD size = sizeof(UpdateRequest);  // 16
  BYTE flag = 1;
  BYTE padding[3] = {0, 0, 0};
  IZREngVsgUpdateCallbackExt* callback = nullptr;
  DWORD reserved = 0;
};

// The result of one update. After a successful update words[4..7] (offsets
// 14 to 20) hold the library version a, b, c, d.
struct UpdateResult {
  DWORD size = sizeof(UpdateResult);  // 24
  BYTE flag = 0;
  BYTE padding = 0;
  WORD words[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  WORD tail = 0;
};

#if !defined(_WIN64)
static_assert(sizeof(UpdateRequest) == 16 && offsetof(UpdateRequest, flag) == 4 &&
                  offsetof(UpdateRequest, callback) == 8 && offsetof(UpdateRequest, reserved) == 12,
              "the update request is 16 bytes: size, flag, callback, 0");
static_assert(sizeof(UpdateResult) == 24 && offsetof(UpdateResult, flag) == 4 && offsetof(UpdateResult, words) == 6,
              "the update result is 24 bytes: size, flag, eight words from offset 6");
#endif

}  // namespace vsignup
