// The crash matrix (crash_matrix.h): a replacement ended at every one of its
// file operations, then recovered by a fresh process, leaves the old set or
// the new set installed, never a mixture. Here for a set replaced now and
// for a set that goes to the restart, looked at before the restart; the
// restart itself is in replacement_crash_restart_test.cpp.

#include <gtest/gtest.h>

#include "tests/engine/crash_matrix.h"

namespace {

struct Matrix {
  const char* name;
  const char* mode;     // "now" or "defer" (b.dll in use: the set goes to the restart)
  const char* whole;    // what a run that nothing stops installs now
  bool inside;          // journal writes are cut in the middle rather than left out
  const char* title;
};

class ReplacementCrash : public ::testing::TestWithParam<Matrix> {};

// For a set that goes to the restart, looked at before the restart: one
// version, and a deferral that had begun waits whole.
TEST_P(ReplacementCrash, EveryOperationLeavesOneVersion) {
  const Matrix& m = GetParam();
  testsupport::TempFolder root;
  const unsigned operations = crashtest::CountOperations(root.path(), m.mode, m.whole);
  ASSERT_GT(operations, 3u);
  crashtest::KillAtEveryOperation(root.path(), m.mode, operations, m.inside);
  for (unsigned k = 1; k <= operations; ++k) crashtest::Recover(crashtest::CaseFolder(root.path(), k));
  const crashtest::Tally tally = crashtest::Check(root.path(), operations, m.title);
  EXPECT_EQ(operations, tally.recovered);
  EXPECT_EQ(0u, tally.mixed);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, ReplacementCrash,
    ::testing::Values(
        Matrix{"ReplacedNow", "now", "new", false, "crash matrix, set replaced now"},
        Matrix{"Deferred", "defer", "old", false, "crash matrix, set deferred, before the restart"},
        Matrix{"ReplacedNowJournalWritesCut", "now", "new", true,
               "crash matrix, set replaced now, journal writes cut in the middle"},
        Matrix{"DeferredJournalWritesCut", "defer", "old", true,
               "crash matrix, set deferred, journal writes cut in the middle, before the restart"}),
    [](const ::testing::TestParamInfo<Matrix>& info) { return std::string(info.param.name); });

}  // namespace
