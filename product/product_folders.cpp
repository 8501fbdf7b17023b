#include "product/product_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <mutex>

#include "foundation/base/text.h"
#include "foundation/files/path_string.h"

namespace folders {
namespace {

constexpr DWORD kPathChars = MAX_PATH;

HMODULE ComponentModule() {
  HMODULE module = nullptr;
  // The module that holds this code: the DLL for a host, the test program
  // when the component is linked into a test.
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ComponentModule), &module);
  return module;
}

std::wstring ModuleFileName(HMODULE module) {
  wchar_t buffer[kPathChars + 1] = {};
  // A longer name is cut to the buffer, which the system keeps terminated.
  ::GetModuleFileNameW(module, buffer, kPathChars);
  return text::FromBuffer(buffer, kPathChars);
}

std::wstring FolderOf(std::wstring file) {
  path::RemoveLastElement(file);
  return file;
}

// Set once by InspectInstallation, before any other thread looks.
struct Inspection {
  bool active = false;
  std::wstring programFolder;
};

Inspection& TheInspection() {
  static Inspection inspection;
  return inspection;
}

std::wstring Ensure(const std::wstring& folder) {
  if (!TheInspection().active) CreateFolderTree(folder);
  return folder;
}

// -1 unknown, 0 normal layout, 1 portable layout.
std::atomic<int> g_portable{-1};

bool IsPortable() {
  int value = g_portable.load();
  if (value < 0) {
    const UINT flag = ::GetPrivateProfileIntW(L"protable", L"appdata", 0, SettingsFilePath().c_str());
    value = flag != 0 ? 1 : 0;
    g_portable.store(value);
  }
  return value == 1;
}

// The user's local application data folder. Asking the shell for it costs
// more than the rest of a download's setup, and every download asks (for
// the proxy settings file); the folder does not move while the process
// runs, so the shell is asked once. An answer it could not give is asked
// for again next time.
std::wstring LocalAppDataFolder() {
  static std::mutex lock;
  static std::wstring known;
  std::lock_guard<std::mutex> guard(lock);
  if (!known.empty()) return known;
  wchar_t buffer[kPathChars + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                buffer))) {
    return std::wstring();
  }
  known = text::FromBuffer(buffer, kPathChars);
  return known;
}

}  // namespace

std::wstring ComponentFolder() { return FolderOf(ModuleFileName(ComponentModule())); }
std::wstring HostExecutablePath() { return ModuleFileName(nullptr); }
std::wstring HostFolder() {
  const Inspection& inspection = TheInspection();
  return inspection.active ? inspection.programFolder : FolderOf(HostExecutablePath());
}

void InspectInstallation(const std::wstring& programFolder) {
  Inspection& inspection = TheInspection();
  inspection.programFolder = programFolder;
  path::RemoveTrailingSeparator(inspection.programFolder);
  inspection.active = true;
}

bool IsPortableLayout() { return IsPortable(); }

std::wstring SettingsFilePath() { return path::Join(ComponentFolder(), L"zpd.ini"); }

std::wstring DataRoot() {
  if (IsPortable()) return Ensure(path::Join(ComponentFolder(), L"AppData"));
  return Ensure(path::Join(LocalAppDataFolder(), L"Orbil"));
}

std::wstring ConfigFolder() { return Ensure(path::Join(DataRoot(), L"Config")); }
std::wstring DataFolder() { return Ensure(path::Join(DataRoot(), L"Data")); }
std::wstring LogFolder() { return Ensure(path::Join(DataRoot(), L"Data\\Log")); }
std::wstring LibFolder() { return Ensure(path::Join(HostFolder(), L"Lib")); }
std::wstring ModFolder() { return Ensure(path::Join(HostFolder(), L"Mod")); }

std::wstring TempFolder() {
  wchar_t buffer[kPathChars + 2] = {};
  const DWORD length = ::GetTempPathW(kPathChars + 1, buffer);
  std::wstring folder = length > 0 && length <= kPathChars + 1 ? std::wstring(buffer, length) : std::wstring();
  path::RemoveTrailingSeparator(folder);
  return Ensure(folder);
}

void CreateFolderTree(const std::wstring& folder) {
  if (folder.empty()) return;
  // SHCreateDirectoryExW wants a full path and creates every missing parent.
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
}

void ForgetPortableFlagForTest() { g_portable.store(-1); }

}  // namespace folders
