/* The sample's program.
 *   orbil.exe                 prints its own file version
 *   orbil.exe hold FILE STOP  keeps FILE open without sharing (as a running
 *                             product keeps its files) until STOP exists
 */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

static int PrintOwnVersion(void) {
  wchar_t self[MAX_PATH];
  DWORD ignored = 0;
  if (GetModuleFileNameW(NULL, self, MAX_PATH) == 0) return 1;
  DWORD size = GetFileVersionInfoSizeW(self, &ignored);
  static BYTE info[8192];
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  if (size == 0 || size > sizeof(info) || !GetFileVersionInfoW(self, 0, size, info) ||
      !VerQueryValueW(info, L"\\", (void**)&fixed, &length)) {
    return 1;
  }
  wprintf(L"orbil.exe %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
          HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  return 0;
}

static int Hold(const wchar_t* file, const wchar_t* stop) {
  HANDLE held = CreateFileW(file, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (held == INVALID_HANDLE_VALUE) {
    fwprintf(stderr, L"orbil.exe: cannot hold %ls (system error %lu)\n", file, GetLastError());
    return 1;
  }
  wprintf(L"orbil.exe: holding %ls\n", file);
  fflush(stdout);
  while (GetFileAttributesW(stop) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  CloseHandle(held);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && wcscmp(argv[1], L"hold") == 0) return Hold(argv[2], argv[3]);
  return PrintOwnVersion();
}
