// A tiny program that an action really starts: it writes "started|<its own
// path>|<its command-line arguments>" in UTF-16 to the file named by its first
// argument, so a test sees that it ran, which file ran and with what.

#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 1;
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // Written under another name and renamed, so the test never reads half a file.
  wchar_t partial[MAX_PATH + 8];
  ::lstrcpynW(partial, arguments[1], MAX_PATH);
  ::lstrcatW(partial, L".part");
  HANDLE file = ::CreateFileW(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const auto put = [&](const wchar_t* text) {
    ::WriteFile(file, text, static_cast<DWORD>(::lstrlenW(text) * sizeof(wchar_t)), &written, nullptr);
  };
  put(L"started|");
  put(self);
  for (int i = 1; i < count; ++i) {
    put(L"|");
    put(arguments[i]);
  }
  ::CloseHandle(file);
  ::MoveFileExW(partial, arguments[1], MOVEFILE_REPLACE_EXISTING);
  ::LocalFree(arguments);
  return 0;
}
