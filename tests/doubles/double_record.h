#pragma once
// What the handler, DLL-call and start doubles were asked to do, appended
// as UTF-8 lines "event|module path|details" to the file that the
// environment variable ORBIL_DOUBLE_RECORD names (nothing is recorded
// without it). The doubles are loaded into the test's own process, or
// started by it, so the test sets the variable and reads the file back.
// Kernel calls only: the doubles record from DllMain as well.

#include <windows.h>

namespace doublerecord {

constexpr wchar_t kRecordVariable[] = L"ORBIL_DOUBLE_RECORD";

inline void AppendUtf8(HANDLE file, const wchar_t* text) {
  if (text == nullptr) return;
  char bytes[4096];
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof(bytes), nullptr, nullptr);
  if (length <= 1) return;
  DWORD written = 0;
  ::WriteFile(file, bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

// Appends "event|<the module's own path>[|first[|second]]".
inline void Append(HMODULE self, const wchar_t* event, const wchar_t* first = nullptr,
                   const wchar_t* second = nullptr) {
  wchar_t recordPath[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(kRecordVariable, recordPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  wchar_t modulePath[MAX_PATH] = {};
  ::GetModuleFileNameW(self, modulePath, MAX_PATH);
  HANDLE file = ::CreateFileW(recordPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  AppendUtf8(file, event);
  AppendUtf8(file, L"|");
  AppendUtf8(file, modulePath);
  if (first != nullptr) {
    AppendUtf8(file, L"|");
    AppendUtf8(file, first);
  }
  if (second != nullptr) {
    AppendUtf8(file, L"|");
    AppendUtf8(file, second);
  }
  AppendUtf8(file, L"\n");
  ::CloseHandle(file);
}

}  // namespace doublerecord
