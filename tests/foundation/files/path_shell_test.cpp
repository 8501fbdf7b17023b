// The path helpers that stand for a shell function give what the shell
// function gives, on the system under test.

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/files/path_string.h"

namespace {

TEST(PathShell, FileNamePartIsWhatPathFindFileNameGives) {
  const wchar_t* const paths[] = {
      L"C:\\a\\x.dll", L"x.dll",       L"C:x.dll",  L"C:/a/x.dll",   L"C:\\a\\",         L"C:\\a\\folder\\",
      L"C:\\a\\b\\\\", L"C:\\",        L"C:",       L"\\",           L"\\\\server\\share", L"\\\\server\\share\\",
      L"a/b/",         L"\\\\?\\C:\\x", L"a\\\\b",  L"",
  };
  for (const wchar_t* p : paths) {
    EXPECT_EQ(std::wstring(::PathFindFileNameW(p)), path::FileNamePart(p)) << p;
  }
}

}  // namespace
