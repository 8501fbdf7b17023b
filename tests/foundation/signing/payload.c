/* The image the signing fixtures sign: a DLL with one export and nothing
   else, so every signed copy differs from the others only in its signature. */
#include <windows.h>

__declspec(dllexport) int SigningPayloadAnswer(void) { return 42; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
