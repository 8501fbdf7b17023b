// Test double of a DLL whose export an action calls ("regdll"): F records
// the value text and byte size it was given (tests/doubles/double_record.h),
// as do loading and unloading, and answers the number of characters it
// counted up to the terminating zero.

#include <windows.h>

#include "tests/doubles/double_record.h"

namespace {

HMODULE g_self = nullptr;

void DecimalText(DWORD value, wchar_t (&text)[16]) {
  wchar_t reversed[16];
  int count = 0;
  do {
    reversed[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) text[i] = reversed[count - 1 - i];
  text[count] = L'\0';
}

}  // namespace

extern "C" __declspec(dllexport) int __cdecl F(const wchar_t* value, DWORD byteSize) {
  wchar_t size[16];
  DecimalText(byteSize, size);
  doublerecord::Append(g_self, L"F", value != nullptr ? value : L"(null)", size);
  return value != nullptr ? ::lstrlenW(value) : -1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
    doublerecord::Append(g_self, L"load");
  } else if (reason == DLL_PROCESS_DETACH) {
    doublerecord::Append(g_self, L"unload");
  }
  return TRUE;
}
