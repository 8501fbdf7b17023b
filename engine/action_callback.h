#pragma once
// Where the post-update actions hand a file to the host: a combine or notify
// handler named "tray" is not a DLL but the host itself. The run context
// carries the policy object's side of this interface; the calls happen on the
// thread that runs the update.

#include <windows.h>

class IActionCallback {
 public:
  // A library difference file for the host to merge (combine handler "tray").
  virtual void __stdcall OnCombineFile(const wchar_t* path) = 0;
  // A file the host should tell the user about (notify handler "tray").
  virtual void __stdcall OnNotifyFile(const wchar_t* path) = 0;
  // Keeps the interface's third slot; no action calls it.
  virtual void __stdcall OnActionReserved() = 0;

 protected:
  ~IActionCallback() = default;
};
