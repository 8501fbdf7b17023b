#pragma once
// Who hears that a watched request waits: one that has received nothing
// (no answer, no byte of its body) for a notice step, and again at every
// step more, until something comes or the request is given up. Called on
// the thread that started the request.

#include <windows.h>

namespace transfer {

class ISilenceListener {
 public:
  // silentMs: how long nothing has come, a whole number of notice steps.
  virtual void OnSilence(const wchar_t* url, DWORD silentMs) = 0;

 protected:
  ~ISilenceListener() = default;
};

}  // namespace transfer
