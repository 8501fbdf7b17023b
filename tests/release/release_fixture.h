/*
 * Builds sample folders for tests and starts the built tool as a child process, so that tests
 * judge it by exit code and output. Paths to the tool and to the stored fixtures resolve against
 * the folder of the test binaries. The two layouts copy version fixtures and generate library
 * bytes, giving a newer release and an older installation to compare. A test lays out a folder
 * first, changes files in it, and then runs the tool on it.
 */
#pragma once
// The fixture release and installations of the release tool's tests, and
// orbil-release run as a program.

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/files/path_string.h"
#include "tests/manifest/fixtures/installation.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace releasetest {

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::wstring Bin(const std::wstring& relative) { return path::Join(testsupport::BinFolder(), relative); }

inline std::wstring Fixture(const std::wstring& relative) { return Bin(L"release_fixtures\\" + relative); }

inline testsupport::ChildResult RunRelease(const std::vector<std::wstring>& arguments) {
  return testsupport::RunChild(Bin(L"orbil-release.exe"), arguments);
}

// Creates the parent folders of the target first, as CopyFileW does not. FALSE lets a test copy
// over a file already laid out. A failed copy is a fatal failure here, yet it returns from this
// function alone and the caller goes on.
inline void Copy(const std::wstring& from, const std::wstring& to) {
  std::wstring parent = to;
  path::RemoveLastElement(parent);
  folders::CreateFolderTree(parent);
  ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE)) << ::GetLastError();
}

// The files of the fixture release (version 2) and its release.ini, in folder.
inline void LayOutSampleRelease(const std::wstring& folder) {
  Copy(Fixture(L"sample\\release.ini"), path::Join(folder, L"release.ini"));
  Copy(manifesttest::VersionFixture(L"ver_exe_3_1_4_1.exe"), path::Join(folder, L"orbil.exe"));
  Copy(manifesttest::VersionFixture(L"ver_2_0_0_0.dll"), path::Join(folder, L"orbilcore.dll"));
  testsupport::WriteFileBytes(path::Join(folder, L"virus.lib"), manifesttest::LibraryFile(2, 0, 0, 5, 112));
}

// The installation the release updates (version 1), in its program folder.
inline void LayOutVersionOne(const std::wstring& folder) {
  Copy(manifesttest::VersionFixture(L"ver_1_2_3_4.dll"), path::Join(folder, L"orbil.exe"));
  Copy(manifesttest::VersionFixture(L"ver_1_2_3_4.dll"), path::Join(folder, L"orbilcore.dll"));
  folders::CreateFolderTree(path::Join(folder, L"Lib"));
  testsupport::WriteFileBytes(path::Join(folder, L"Lib\\virus.lib"), manifesttest::LibraryFile(1, 0, 0, 0, 40));
}

// Compares whole lines, so a line that merely has the text as a part does not count.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}


}  // namespace releasetest
