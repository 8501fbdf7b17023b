/*
 * Turns a leading macro of a manifest path into a real folder. Both entry points split the path,
 * look the name up through MacroFolder and join the folder with the rest. They differ in
 * strictness: ExpandPathMacro silently keeps what it cannot expand, while ExpandManifestPath first
 * tests the path and reports a reason when it fails.
 */
#include "manifest/path_macro.h"

#include <windows.h>
#include <shlobj.h>

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "manifest/manifest_names.h"
#include "product/product_folders.h"

namespace {

constexpr UINT kFolderChars = MAX_PATH;

bool SystemFolder(std::wstring* folder) {
  wchar_t buffer[kFolderChars + 1] = {};
  const UINT length = ::GetSystemDirectoryW(buffer, kFolderChars);
  // For a buffer that is too small the call returns the size it needs, not 0, so a length at or
  // above the limit is a failure too.
  if (length == 0 || length >= kFolderChars) return false;
  *folder = text::FromBuffer(buffer, kFolderChars);
  return true;
}

bool ProgramFilesFolder(std::wstring* folder) {
  wchar_t buffer[kFolderChars + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, buffer))) return false;
  *folder = text::FromBuffer(buffer, kFolderChars);
  return true;
}

// The folder of the program that loaded the component, not of the
// component's own module.
std::wstring AppFolder(const wchar_t* child) {
  const std::wstring host = folders::HostFolder();
  return child == nullptr ? host : path::Join(host, child);
}

// False for a name that is no macro, or a folder the system cannot tell.
bool MacroFolder(const std::wstring& name, std::wstring* folder) {
  const std::wstring lower = ascii::ToLower(name);
  // These two ask Windows and may fail; the names below are built from the host folder and report
  // success.
  if (lower == L"system32") return SystemFolder(folder);
  if (lower == L"program files") return ProgramFilesFolder(folder);
  if (lower == L"apppath") {
    *folder = AppFolder(nullptr);
  } else if (lower == L"appdata") {
    *folder = AppFolder(L"data");
  } else if (lower == L"appconfig") {
    *folder = AppFolder(L"cfg");
  } else if (lower == L"appupdate") {
    *folder = AppFolder(L"update");
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ExpandPathMacro(std::wstring& path) {
  std::wstring name;
  std::wstring rest;
  if (!manifest::SplitPathMacro(path, &name, &rest)) return;
  std::wstring folder;
  if (!MacroFolder(name, &folder)) return;
  path = path::Join(folder, rest);
}

bool ExpandManifestPath(std::wstring& path, std::wstring* problem) {
  *problem = manifest::PathProblem(path);
  // The test sees the text as the manifest wrote it, before a macro is replaced.
  if (!problem->empty()) return false;
  std::wstring name;
  std::wstring rest;
  if (manifest::SplitPathMacro(path, &name, &rest)) {
    std::wstring folder;
    if (!MacroFolder(name, &folder)) {
      *problem = L"the folder of %" + name + L"% is not known on this machine";
      return false;
    }
    path = path::Join(folder, rest);
  }
  return true;
}
