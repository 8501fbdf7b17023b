#include <windows.h>

// The loader lock is held here: nothing is loaded, freed or created. Every
// process-wide resource comes up on first use instead.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
