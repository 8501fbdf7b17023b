/*
 * Checks how a macro at the start of a path is replaced by a folder. The app macros are compared
 * with folders::HostFolder, the system ones with what Windows itself returns. Each test compares
 * the whole result, so separators are checked along with the folder.
 */
#include "manifest/path_macro.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "product/product_folders.h"

namespace {

// ExpandPathMacro changes its string in place, so the by-value parameter is the copy it works on.
std::wstring Expanded(std::wstring path) {
  ExpandPathMacro(path);
  return path;
}

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  ::GetSystemDirectoryW(buffer, MAX_PATH);
  return buffer;
}

std::wstring ProgramFilesFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}

TEST(PathMacro, AppPathIsTheHostExecutablesFolderWhateverTheSeparatorsAndCapitals) {
  const std::wstring host = folders::HostFolder();
  ASSERT_FALSE(host.empty());
  ASSERT_NE(L'\\', host.back());
  // Folder and rest are joined by exactly one backslash: it is added when missing, and two become
  // one. With no rest, trailing backslashes are dropped.
  for (const wchar_t* path : {L"%apppath%\\a.dll", L"%APPPATH%\\a.dll", L"%AppPath%a.dll", L"%apppath%\\\\a.dll"}) {
    EXPECT_EQ(host + L"\\a.dll", Expanded(path)) << path;
  }
  EXPECT_EQ(host, Expanded(L"%apppath%"));
  EXPECT_EQ(host, Expanded(L"%apppath%\\"));
  EXPECT_EQ(host, Expanded(L"%apppath%\\\\"));
}

TEST(PathMacro, TheAppFoldersLieBelowTheHostFolder) {
  const std::wstring host = folders::HostFolder();
  EXPECT_EQ(host + L"\\data", Expanded(L"%appdata%"));
  EXPECT_EQ(host + L"\\data\\x.dat", Expanded(L"%AppData%\\x.dat"));
  EXPECT_EQ(host + L"\\cfg\\zpd.ini", Expanded(L"%appconfig%\\zpd.ini"));
  EXPECT_EQ(host + L"\\update", Expanded(L"%appupdate%\\"));
  EXPECT_EQ(host + L"\\update\\a\\b.bin", Expanded(L"%APPUPDATE%a\\b.bin"));
}

TEST(PathMacro, SystemFoldersComeFromTheSystem) {
  EXPECT_EQ(SystemFolder() + L"\\drivers\\x.sys", Expanded(L"%system32%\\drivers\\x.sys"));
  EXPECT_EQ(SystemFolder(), Expanded(L"%SYSTEM32%"));
  EXPECT_EQ(ProgramFilesFolder() + L"\\Orbil\\a.exe", Expanded(L"%program files%\\Orbil\\a.exe"));
  EXPECT_EQ(ProgramFilesFolder() + L"\\a.exe", Expanded(L"%Program Files%a.exe"));
}

// Text before the macro, even one space, prevents expansion, and the name must match in full:
// %program% is not accepted for %program files%.
TEST(PathMacro, OnlyALeadingKnownClosedMacroExpands) {
  for (const wchar_t* path : {L"x%apppath%", L"%nosuch%\\a", L"%%", L"%%\\a", L"%apppath", L"%a", L"%",
                              L"", L"C:\\%apppath%\\a", L" %apppath%\\a", L"%app path%\\a", L"%program%\\a"}) {
    EXPECT_EQ(path, Expanded(path)) << path;
  }
}

TEST(PathMacro, OnlyTheFirstMacroExpands) {
  EXPECT_EQ(folders::HostFolder() + L"\\%appdata%", Expanded(L"%apppath%\\%appdata%"));
}

}  // namespace
