#include <windows.h>

#include <cstddef>

#include "transfer/unload.h"

#if defined(__GLIBCXX__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 9
// The C++ library linked into the DLL allocates an emergency buffer for
// exceptions when the DLL loads and never frees it by itself; this is its
// own call for giving the buffer back (it has no header).
namespace __gnu_cxx {
void __freeres();
}
#define ORBIL_FREE_CXX_RUNTIME_BUFFERS 1
#endif

// The loader lock is held here: nothing is loaded, freed or created. Every
// process-wide resource comes up on first use instead. When FreeLibrary
// unloads the DLL (lpReserved null), every object and thread of the
// component has ended and the memory kept for the process goes back, so a
// host that loads the component only while it updates does not lose it at
// every load; no library is freed. At process exit (lpReserved set) nothing
// is touched: other threads may have died holding what it would free.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    transfer::FreeProcessStateOnUnload();
#ifdef ORBIL_FREE_CXX_RUNTIME_BUFFERS
    // No exception is in flight while the DLL unloads.
    __gnu_cxx::__freeres();
#endif
  }
  return TRUE;
}
