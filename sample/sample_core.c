/* The sample's DLL: it exists for its version resource. */
#include <windows.h>

__declspec(dllexport) int OrbilSampleCore(void) { return 1; }
