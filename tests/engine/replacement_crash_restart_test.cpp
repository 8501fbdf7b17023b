// The crash matrix of a set that goes to the restart (b.dll in use), looked
// at after a restart of the Wine prefix ("wineboot -r" carries out the
// pending file operations, as Windows does at boot). Two halves of one test,
// run by run_restart_test.sh around the restart and disabled in ordinary
// runs. Every k runs twice: once recovered before the restart (the host was
// killed and started again), once only after it (the machine lost power in
// the middle, so the restart came first). One restart serves all cases.

#include <gtest/gtest.h>

#include "tests/engine/crash_matrix.h"

namespace {

// A folder that outlives the first half, taken once: the recoveries point
// the process's temporary folder elsewhere.
const std::wstring& Root() {
  static const std::wstring folder = [] {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return path::Join(temp, L"orbil-crash-restart");
  }();
  return folder;
}

std::wstring Group(const wchar_t* name) { return path::Join(Root(), name); }

std::wstring CountFile() { return path::Join(Root(), L"operations.txt"); }

TEST(ReplacementCrashRestart, DISABLED_FirstHalfKillsEveryOperation) {
  testsupport::RemoveTree(Root());
  folders::CreateFolderTree(Root());
  const unsigned operations = crashtest::CountOperations(Root(), "defer", "old");
  ASSERT_GT(operations, 3u);
  testsupport::WriteFileBytes(CountFile(), std::to_string(operations));
  crashtest::KillAtEveryOperation(Group(L"recovered-before"), "defer", operations);
  crashtest::KillAtEveryOperation(Group(L"recovered-after"), "defer", operations);
  for (unsigned k = 1; k <= operations; ++k) crashtest::Recover(crashtest::CaseFolder(Group(L"recovered-before"), k));
}

TEST(ReplacementCrashRestart, DISABLED_SecondHalfFindsOneVersionEverywhere) {
  ASSERT_TRUE(testsupport::FileExists(CountFile()));
  const unsigned operations = static_cast<unsigned>(std::stoul(testsupport::ReadFileBytes(CountFile())));
  const crashtest::Tally before = crashtest::Check(Group(L"recovered-before"), operations,
                                                   "crash matrix, set deferred, recovered, then restarted");
  EXPECT_EQ(operations, before.recovered);
  EXPECT_EQ(0u, before.mixed);

  for (unsigned k = 1; k <= operations; ++k) crashtest::Recover(crashtest::CaseFolder(Group(L"recovered-after"), k));
  const crashtest::Tally after = crashtest::Check(Group(L"recovered-after"), operations,
                                                  "crash matrix, set deferred, restarted, then recovered");
  EXPECT_EQ(operations, after.recovered);
  EXPECT_EQ(0u, after.mixed);
  testsupport::RemoveTree(Root());
}

}  // namespace
