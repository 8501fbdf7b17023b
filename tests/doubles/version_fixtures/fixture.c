/* The code of every version fixture: they exist only for their resources. */
#include <windows.h>

__declspec(dllexport) int FixtureMarker(void) { return 1; }
