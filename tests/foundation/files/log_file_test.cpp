/*
 * Checks the lines that the shared log object writes, by configuring it with a file in a temporary
 * folder and reading that file back as bytes. A fake clock stands in for the system time, so time
 * stamps can be compared exactly. The log object outlives each test, so it has to be switched off
 * again afterwards.
 */
#include "foundation/files/log_file.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_folder.h"

namespace {

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { logPath_ = folder_.Child(L"update.log"); }
  // Runs before the fixture's members are destroyed, so the log no longer points into the folder
  // when that goes away.
  void TearDown() override { GetLog()->Configure(L"", false); }

  testsupport::TempFolder folder_;
  std::wstring logPath_;
  testsupport::FakeClock clock_;
  // Declared after clock_, whose address it takes, and therefore destroyed before it.
  testsupport::ScopedClock scoped_{&clock_};
};

TEST_F(LogFileTest, OffWritesNothingAndRestoresLocale) {
  GetLog()->Configure(logPath_, false);
  const LCID before = ::GetThreadLocale();
  GetLog()->WriteLog(L"UpdateBin");
  EXPECT_FALSE(testsupport::FileExists(logPath_));
  EXPECT_EQ(before, ::GetThreadLocale());
}

TEST_F(LogFileTest, LineIsUnpaddedLocalTimeTwoBlanksMessageCrLf) {
  GetLog()->Configure(logPath_, true);
  const LCID before = ::GetThreadLocale();
  GetLog()->WriteLog(L"UpdateBin");
  // The third SYSTEMTIME field is the day of the week, so this is 31 December, a Saturday (6), and
  // not the 6th.
  clock_.SetLocalTime(SYSTEMTIME{2011, 12, 6, 31, 23, 59, 59, 999});
  GetLog()->WriteLog(L"UpdateBinFiles::hr = %x", 0x80004005);
  clock_.SetLocalTime(SYSTEMTIME{2011, 1, 0, 2, 3, 4, 5, 6});
  GetLog()->WriteLog(L"ParseLibFile: module = %s, libFile = %s", L"m", L"a,b");
  EXPECT_EQ(before, ::GetThreadLocale());
  EXPECT_EQ(
      "2011-3-7 9:5:3:27  UpdateBin\r\n"
      "2011-12-31 23:59:59:999  UpdateBinFiles::hr = 80004005\r\n"
      "2011-1-2 3:4:5:6  ParseLibFile: module = m, libFile = a,b\r\n",
      testsupport::ReadFileBytes(logPath_));
}

TEST_F(LogFileTest, EmptyMessageWritesNoLine) {
  GetLog()->Configure(logPath_, true);
  // The test looks at the formatted text, not the format: "%s" with an empty argument gives
  // nothing, and the file is not even created.
  GetLog()->WriteLog(L"%s", L"");
  EXPECT_FALSE(testsupport::FileExists(logPath_));
}

TEST_F(LogFileTest, WritesCodePage936AndCutsLongMessagesAt999Bytes) {
  GetLog()->Configure(logPath_, true);
  GetLog()->WriteLog(L"UpdateBinFiles::\x5907\x4EFD \x0E01");  // Thai has no place in code page 936
  GetLog()->WriteLog(L"%s", std::wstring(1500, L'x').c_str());
  const std::string bytes = testsupport::ReadFileBytes(logPath_);
  const std::string first = "2011-3-7 9:5:3:27  UpdateBinFiles::\xB1\xB8\xB7\xDD ?\r\n";
  ASSERT_EQ(first, bytes.substr(0, first.size()));
  // The limit covers the message alone. The time stamp before it and the line end after it are
  // still written whole.
  EXPECT_EQ("2011-3-7 9:5:3:27  " + std::string(999, 'x') + "\r\n", bytes.substr(first.size()));
}

}  // namespace
