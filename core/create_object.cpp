#include "core/create_object.h"

// Placeholder until the policy and utility objects land.
extern "C" HRESULT __stdcall CreateObject(REFIID, void** object) {
  if (object == nullptr) return E_POINTER;
  return E_NOINTERFACE;
}
