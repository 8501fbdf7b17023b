// Writing a file whole or not at all: the new content takes the old one's
// place only when all of it has been written and flushed, and a write that
// fails half-way leaves the earlier file as it was and nothing beside it.

#include "foundation/files/atomic_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class AtomicFileTest : public ::testing::Test {
 protected:
  std::wstring Target() const { return folder_.Child(L"state.dat"); }
  testsupport::TempFolder folder_;
};

TEST_F(AtomicFileTest, TheNewContentReplacesTheEarlierAndNothingElseStays) {
  WriteFileBytes(Target(), std::string(70000, 'e'));
  const std::string content = std::string(3u << 20, 'n') + "end";  // more than one write
  EXPECT_EQ(0u, atomic_file::ReplaceWithBytes(Target(), content));
  EXPECT_EQ(content, ReadFileBytes(Target()));
  EXPECT_EQ(0u, atomic_file::ReplaceWithBytes(Target(), ""));
  EXPECT_EQ("", ReadFileBytes(Target()));
  EXPECT_EQ(std::vector<std::wstring>{L"state.dat"}, testsupport::NamesIn(folder_.path()));
}

// The writer gives up after part of the content (a full disk): the earlier
// file is whole, the part is gone, and the writer's system error comes back.
TEST_F(AtomicFileTest, AWriteThatFailsHalfWayLeavesTheEarlierFileWhole) {
  WriteFileBytes(Target(), "earlier");
  struct Case {
    DWORD error;
    DWORD expected;
  };
  for (const Case c : {Case{ERROR_DISK_FULL, ERROR_DISK_FULL}, Case{ERROR_SUCCESS, ERROR_WRITE_FAULT}}) {
    const DWORD result = atomic_file::Replace(Target(), [&c](const std::wstring& temporary) {
      WriteFileBytes(temporary, "part of the new");
      ::SetLastError(c.error);
      return false;
    });
    EXPECT_EQ(c.expected, result);
    EXPECT_EQ("earlier", ReadFileBytes(Target()));
    EXPECT_EQ(std::vector<std::wstring>{L"state.dat"}, testsupport::NamesIn(folder_.path()));
  }
}

TEST_F(AtomicFileTest, AFolderThatIsNotThereIsAnErrorAndCreatesNothing) {
  const std::wstring target = folder_.Child(L"missing\\state.dat");
  EXPECT_NE(0u, atomic_file::ReplaceWithBytes(target, "new"));
  EXPECT_TRUE(testsupport::NamesIn(folder_.path()).empty());
}

}  // namespace
