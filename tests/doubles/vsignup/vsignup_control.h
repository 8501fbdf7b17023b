#pragma once
// Puts the updater library double in place for one test: the component
// looks for "vsignup.dll" in the double's folder, and the test tells the
// double what to do and reads what it was given. Going away, it restores the
// product's Mod folder and resets the double.

#include <windows.h>

#include <array>
#include <string>

#include "core/upd_virus_lib.h"
#include "foundation/base/win_module.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace testsupport {

inline std::wstring VsignupDoubleFolder() { return path::Join(folders::HostFolder(), L"vsignup_double"); }

class VsignupDouble {
 public:
  enum Mode : DWORD { kSucceed = 0, kFail = 1, kBlock = 2 };

  VsignupDouble() {
    // The same module the component loads: one instance of its state.
    module_.Load(path::Join(VsignupDoubleFolder(), L"vsignup.dll").c_str());
    virus_lib::UseUpdaterFolderForTest(VsignupDoubleFolder());
    Reset();
  }
  ~VsignupDouble() {
    Reset();
    virus_lib::UseUpdaterFolderForTest(L"");
  }
  VsignupDouble(const VsignupDouble&) = delete;
  VsignupDouble& operator=(const VsignupDouble&) = delete;

  bool IsLoaded() const { return module_.IsLoaded(); }

  void Reset() const { Call<void(__stdcall*)()>("VsgDoubleReset"); }
  void SetFactoryResult(HRESULT hr) const { Call<void(__stdcall*)(HRESULT)>("VsgDoubleSetFactoryResult", hr); }
  void SetInitialiseResult(HRESULT hr) const {
    Call<void(__stdcall*)(HRESULT)>("VsgDoubleSetInitialiseResult", hr);
  }
  void SucceedWith(DWORD a, DWORD b, DWORD c, DWORD d) const { SetUpdate(kSucceed, S_OK, a, b, c, d); }
  void FailWith(HRESULT hr) const { SetUpdate(kFail, hr, 0, 0, 0, 0); }
  // Update waits until Cancel, then returns hr.
  void BlockUntilCancel(HRESULT hr) const { SetUpdate(kBlock, hr, 0, 0, 0, 0); }

  // "create,initialise,update,..."
  std::string Calls() const {
    char buffer[4096] = {};
    Call<void(__stdcall*)(char*, DWORD)>("VsgDoubleCalls", buffer, static_cast<DWORD>(sizeof(buffer)));
    return buffer;
  }
  bool InitialiseRecord(std::array<DWORD, 3>* record) const {
    using Fn = BOOL(__stdcall*)(DWORD*);
    auto fn = module_.ProcAs<Fn>("VsgDoubleInitialiseRecord");
    return fn && fn(record->data()) != FALSE;
  }
  // The last request's bytes; the number of updates.
  DWORD LastRequest(std::array<BYTE, 16>* request) const {
    using Fn = DWORD(__stdcall*)(BYTE*);
    auto fn = module_.ProcAs<Fn>("VsgDoubleLastRequest");
    return fn ? fn(request->data()) : 0;
  }
  DWORD UpdateCount() const {
    using Fn = DWORD(__stdcall*)();
    auto fn = module_.ProcAs<Fn>("VsgDoubleUpdateCount");
    return fn ? fn() : 0;
  }
  HRESULT CallbackAnswers() const {
    using Fn = HRESULT(__stdcall*)();
    auto fn = module_.ProcAs<Fn>("VsgDoubleCallbackAnswers");
    return fn ? fn() : E_FAIL;
  }
  bool WaitInUpdate(DWORD milliseconds) const {
    using Fn = BOOL(__stdcall*)(DWORD);
    auto fn = module_.ProcAs<Fn>("VsgDoubleWaitInUpdate");
    return fn && fn(milliseconds) != FALSE;
  }
  LONG ObjectsAlive() const {
    using Fn = LONG(__stdcall*)();
    auto fn = module_.ProcAs<Fn>("VsgDoubleObjectsAlive");
    return fn ? fn() : -1;
  }

 private:
  void SetUpdate(DWORD mode, HRESULT hr, DWORD a, DWORD b, DWORD c, DWORD d) const {
    Call<void(__stdcall*)(DWORD, HRESULT, DWORD, DWORD, DWORD, DWORD)>("VsgDoubleSetUpdate", mode, hr, a, b, c, d);
  }
  template <typename Fn, typename... Args>
  void Call(const char* name, Args... args) const {
    if (auto fn = module_.ProcAs<Fn>(name)) fn(args...);
  }

  WinMod::CWinModule module_;
};

}  // namespace testsupport
