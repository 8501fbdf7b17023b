#pragma once
// The callback the scanning engine's updater library ("vsignup.dll") reports
// to while it updates the virus-signature library. The virus library runner
// hands the policy object's side of this interface to the updater, and calls
// its last operation itself with the outcome; the policy object forwards that
// outcome to the host's message sink.
//
// Called on the virus library runner's thread. Every operation is __stdcall,
// because the updater library lies outside the component.

#include <windows.h>

namespace Plover {

// The engine's own progress notifications. The component has no use for them
// and answers each with 0.
class IZREngVsgUpdateCallback {
 public:
  virtual HRESULT __stdcall OnVsgUpdateBegin() = 0;
  virtual HRESULT __stdcall OnVsgUpdateProgress(DWORD percent) = 0;
  virtual HRESULT __stdcall OnVsgUpdateFile(const wchar_t* fileName) = 0;
  virtual HRESULT __stdcall OnVsgUpdateEnd(HRESULT result) = 0;

 protected:
  ~IZREngVsgUpdateCallback() = default;
};

}  // namespace Plover

class IZREngVsgUpdateCallbackExt : public Plover::IZREngVsgUpdateCallback {
 public:
  // Outcome of one library update: the version a.b.c.d as its low half
  // (c << 16 | d), its high half (a << 16 | b) and 1; or (0, 0, 0) when the
  // update failed.
  virtual HRESULT __stdcall OnVsgLibUpdated(DWORD low, DWORD high, DWORD flag) = 0;

 protected:
  ~IZREngVsgUpdateCallbackExt() = default;
};
