// The names and paths a manifest may give: what each rule refuses, with the
// reason a log line or the release tool then shows, and what it still takes.

#include "manifest/manifest_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RuleCase {
  std::wstring text;
  const wchar_t* reason;  // part of the refusal; null: taken
};

void ExpectRule(std::wstring (*rule)(const std::wstring&), const RuleCase& c) {
  const std::wstring problem = rule(c.text);
  if (c.reason == nullptr) {
    EXPECT_EQ(L"", problem) << c.text;
  } else {
    EXPECT_NE(std::wstring::npos, problem.find(c.reason)) << c.text << ": " << problem;
  }
}

TEST(ManifestNames, RefuseWhatWouldLeaveTheirFolderOrNameAnotherThing) {
  const RuleCase cases[] = {
      // What a release names its files and modules.
      {L"orbil.exe", nullptr},
      {L"virus.lib", nullptr},
      {L"core", nullptr},
      {L"h11_sig-2.lib", nullptr},
      {L"\u6a21\u5757.dll", nullptr},
      // Trailing dots are the file system's to drop: a name, not a place.
      {L"core.dll.", nullptr},
      {L"conifer.dll", nullptr},
      {L"com10", nullptr},
      {L"", L"an empty name"},
      // Out of the download, backup or program folder.
      {L"..\\escaped", L"path separator"},
      {L"..\\planted.dll", L"path separator"},
      {L"victim/x.dll", L"path separator"},
      {L"..", L"no file name"},
      {L".", L"no file name"},
      {L". .", L"no file name"},
      {L"a..b", L"\"..\""},
      // A stream of another file, or a drive.
      {L"x.dll:hidden", L"stream"},
      {L"C:", L"stream"},
      // Devices, with any extension, case or trailing blanks.
      {L"CON", L"\"CON\" is a device name"},
      {L"nul.txt", L"\"NUL\" is a device name"},
      {L"Com1.dll", L"\"COM1\" is a device name"},
      {L"lpt9 ", L"\"LPT9\" is a device name"},
      {L"COM\u00b9", L"device name"},
      {L"conout$", L"device name"},
      // A NUL would cut the name short where the system reads it.
      {std::wstring(L"core.dll\0.txt", 13), L"control character"},
      {L"tab\there", L"control character"},
  };
  for (const RuleCase& c : cases) ExpectRule(manifest::NameProblem, c);
}

TEST(ManifestPaths, TakeADrivePathOrAMacroAndRefuseSharesDevicesAndRelativePaths) {
  const RuleCase cases[] = {
      {L"C:\\Program Files\\Orbil", nullptr},
      {L"d:/orbil/lib", nullptr},
      {L"C:\\", nullptr},
      {L"%apppath%", nullptr},
      {L"%AppPath%\\Lib\\x.dll", nullptr},
      {L"%program files%\\Orbil", nullptr},
      {L"%system32%\\drivers", nullptr},
      // Going up stays on the machine's own drives.
      {L"%apppath%\\..\\data", nullptr},
      {L"C:\\Orbil\\..\\Other", nullptr},
      // A network share, read and written with the user's credentials.
      {L"\\\\host\\share\\drop", L"UNC path"},
      {L"//host/share/probe.dll", L"UNC path"},
      {L"\\/host\\share", L"UNC path"},
      // Device forms: the component adds none to a manifest's path.
      {L"\\\\?\\C:\\Orbil", L"device path"},
      {L"\\\\?\\UNC\\host\\share", L"device path"},
      {L"\\\\.\\C:\\Orbil", L"device path"},
      {L"\\\\.\\PhysicalDrive0", L"device path"},
      {L"\\??\\C:\\Orbil", L"device path"},
      // Relative to whatever folder or drive the host runs in.
      {L"Lib", L"neither a path macro"},
      {L"..\\escaped", L"neither a path macro"},
      {L"\\Windows", L"root of the current drive"},
      {L"C:Windows", L"relative to the drive's current folder"},
      {L"C:", L"relative to the drive's current folder"},
      {L"", L"an empty path"},
      {L"%nosuch%\\x", L"%nosuch% is no path macro"},
      // A stream, or a device as an element.
      {L"C:\\Orbil\\x.dll:hidden", L"stream"},
      {L"%apppath%\\x:y", L"stream"},
      {L"C:\\Orbil\\COM1", L"\"COM1\" is a device name"},
      {L"%apppath%\\nul.ini", L"\"NUL\" is a device name"},
      {L"C:\\con\\x", L"\"CON\" is a device name"},
      {std::wstring(L"C:\\Orbil\0\\\\host\\share", 21), L"control character"},
  };
  for (const RuleCase& c : cases) ExpectRule(manifest::PathProblem, c);
}

TEST(ManifestPaths, SplitAMacroFromTheRest) {
  std::wstring name;
  std::wstring rest;
  ASSERT_TRUE(manifest::SplitPathMacro(L"%apppath%\\Lib", &name, &rest));
  EXPECT_EQ(L"apppath", name);
  EXPECT_EQ(L"\\Lib", rest);
  EXPECT_TRUE(manifest::IsPathMacro(L"APPDATA"));
  EXPECT_FALSE(manifest::IsPathMacro(L"temp"));
  for (const wchar_t* none : {L"%a", L"%%", L"C:\\%apppath%", L"%unclosed"}) {
    EXPECT_FALSE(manifest::SplitPathMacro(none, &name, &rest)) << none;
  }
}

}  // namespace
