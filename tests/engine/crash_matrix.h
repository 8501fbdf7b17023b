#pragma once
// The crash matrix: a three-file program set replaced by a child process
// (replacement_crash_child.exe) that ends itself at file operation k, for
// every k of the replacement, each case in a folder of its own; then a fresh
// process (the test) recovers each case and looks at what is installed:
// the old set, the new set, or a mixture. Shared by the ordinary tests and
// the two halves around a restart of the prefix.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/replacement_journal.h"
#include "engine/replacement_recovery.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace crashtest {

constexpr DWORD kKilledExitCode = 99;
const wchar_t* const kNames[] = {L"a.dll", L"b.dll", L"c.dll"};

// Each file's versions differ in content and in size.
inline std::string OldBytes(const std::wstring& name) {
  return std::string(1000 + name[0], 'o') + enginetest::Narrow(name) + " 1.0";
}
inline std::string NewBytes(const std::wstring& name) {
  return std::string(3000 + name[0], 'n') + enginetest::Narrow(name) + " 2.0";
}

inline std::wstring CaseFolder(const std::wstring& root, unsigned k) {
  wchar_t name[16];
  std::swprintf(name, 16, L"k%02u", k);
  return path::Join(root, name);
}

// The old set installed, the new set downloaded, nothing else.
inline void Prepare(const std::wstring& folder) {
  testsupport::RemoveTree(folder);
  for (const wchar_t* sub : {L"bin", L"download\\e11crash"}) folders::CreateFolderTree(path::Join(folder, sub));
  for (const wchar_t* name : kNames) {
    testsupport::WriteFileBytes(path::Join(folder, std::wstring(L"bin\\") + name), OldBytes(name));
    testsupport::WriteFileBytes(path::Join(folder, std::wstring(L"download\\e11crash\\") + name), NewBytes(name));
  }
}

inline std::wstring ChildProgram() { return path::Join(testsupport::BinFolder(), L"replacement_crash_child.exe"); }

// "old", "new", or the files one by one when they are a mixture (or one
// of them is neither version).
inline std::string InstalledSet(const std::wstring& folder) {
  int old = 0, fresh = 0;
  std::string each;
  for (const wchar_t* name : kNames) {
    const std::wstring path = path::Join(folder, std::wstring(L"bin\\") + name);
    const std::string bytes = testsupport::FileExists(path) ? testsupport::ReadFileBytes(path) : "(none)";
    const bool isOld = bytes == OldBytes(name), isNew = bytes == NewBytes(name);
    old += isOld;
    fresh += isNew;
    each += enginetest::Narrow(name) + (isOld ? "=old " : isNew ? "=new " : "=other ");
  }
  if (old == 3) return "old";
  if (fresh == 3) return "new";
  return each;
}

inline bool JournalLeft(const std::wstring& folder) {
  return testsupport::FileExists(engine::JournalPath(path::Join(folder, L"update")));
}

// The number of file operations of the whole replacement, from a run that
// nothing stops; expected ends as it ends.
inline unsigned CountOperations(const std::wstring& root, const std::string& mode, const std::string& expected) {
  const std::wstring folder = path::Join(root, L"whole");
  Prepare(folder);
  const testsupport::ChildResult whole = testsupport::RunChild(
      ChildProgram(), {folder, std::wstring(mode.begin(), mode.end()), L"0"});
  EXPECT_EQ(0u, whole.exitCode) << whole.out << whole.err;
  unsigned operations = 0;
  unsigned long result = 0;
  EXPECT_EQ(2, std::sscanf(whole.out.c_str(), "operations %u result %lx", &operations, &result)) << whole.out;
  EXPECT_EQ(expected, InstalledSet(folder));
  EXPECT_FALSE(JournalLeft(folder));
  testsupport::RemoveTree(folder);
  return operations;
}

// Runs the child for every k in 1..operations, side by side, each in
// CaseFolder(root, k), and checks that each ended itself as told.
// With inside, a journal write at k is cut in the middle instead.
inline void KillAtEveryOperation(const std::wstring& root, const std::string& mode, unsigned operations,
                                 bool inside = false) {
  std::vector<std::vector<std::wstring>> argumentLists;
  for (unsigned k = 1; k <= operations; ++k) {
    Prepare(CaseFolder(root, k));
    argumentLists.push_back({CaseFolder(root, k), std::wstring(mode.begin(), mode.end()), std::to_wstring(k)});
    if (inside) argumentLists.back().push_back(L"inside");
  }
  const std::vector<testsupport::ChildResult> results = testsupport::RunChildren(ChildProgram(), argumentLists);
  for (unsigned k = 1; k <= operations; ++k) {
    EXPECT_EQ(kKilledExitCode, results[k - 1].exitCode) << "k=" << k << " " << results[k - 1].out;
  }
}

// Recovers the case as a fresh process does at its next start.
inline void Recover(const std::wstring& folder) {
  enginetest::ScopedWorkFolder work(folder);
  EXPECT_EQ(S_OK, engine::RecoverInterruptedReplacement()) << enginetest::Narrow(folder);
}

struct Tally {
  unsigned recovered = 0;
  unsigned mixed = 0;
  std::string outcomes;  // "k:old k:new ..."
};

// One version installed and the journal gone: recovered. Prints the matrix
// line and the outcome of each k.
inline Tally Check(const std::wstring& root, unsigned operations, const char* title) {
  Tally tally;
  for (unsigned k = 1; k <= operations; ++k) {
    const std::wstring folder = CaseFolder(root, k);
    const std::string set = InstalledSet(folder);
    const bool oneVersion = set == "old" || set == "new";
    EXPECT_TRUE(oneVersion) << "k=" << k << ": " << set;
    EXPECT_FALSE(JournalLeft(folder)) << "k=" << k;
    if (oneVersion && !JournalLeft(folder)) ++tally.recovered;
    if (!oneVersion) ++tally.mixed;
    tally.outcomes += std::to_string(k) + ":" + (oneVersion ? set : "mixed") + " ";
  }
  std::printf("%s: %u operations, %u recovered, %u mixed\n  (%s)\n", title, operations, tally.recovered, tally.mixed,
              tally.outcomes.c_str());
  return tally;
}

}  // namespace crashtest
