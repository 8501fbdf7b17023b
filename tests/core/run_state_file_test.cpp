// The run state file "updaterun.dat": its exact contents, loading whatever
// part of it is there, and a save that never leaves a half-written file.

#include "core/run_state_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_bytes.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Widens each char by itself, which is right for ASCII only. The JSON text given to it is plain
// ASCII, so every character becomes one UTF-16 unit.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Takes the low half first, while the saved file puts dwHighDateTime first. Keep this in mind when
// comparing a Time(…) with the expected text.
FILETIME Time(DWORD low, DWORD high) { return FILETIME{low, high}; }

// What the worker thread hands in: "now", a different value for each half.
RunTimes Given() { return RunTimes{Time(11, 12), Time(21, 22), Time(31, 32)}; }

// Low half before high half, as in Time: Time(11, 12) becomes "11/12".
std::string Halves(const FILETIME& time) {
  return std::to_string(time.dwLowDateTime) + "/" + std::to_string(time.dwHighDateTime);
}

// Turns all six halves into one string, so a single EXPECT_EQ compares them and a failure shows
// each one. Given() reads "11/12 21/22 31/32".
std::string Describe(const RunTimes& times) {
  return Halves(times.m_LastMessage) + " " + Halves(times.m_LastQuick) + " " + Halves(times.m_LastSlow);
}

class RunStateFileTest : public ::testing::Test {
 protected:
  // Only builds the path. A test that needs a file there writes it first, so each test starts
  // without one.
  std::wstring File() const { return folder_.Child(L"updaterun.dat"); }

  testsupport::TempFolder folder_;
};

TEST_F(RunStateFileTest, LivesInTheDataFolder) {
  EXPECT_EQ(path::Join(folders::DataFolder(), L"updaterun.dat"), RunStateFilePath());
}

// The times are passed by reference and serve as the defaults. With no file, or with an empty
// path, loading must leave all six halves alone.
TEST_F(RunStateFileTest, NoFileKeepsTheGivenTimes) {
  RunTimes times = Given();
  LoadRunTimes(File(), times);
  EXPECT_EQ(Describe(Given()), Describe(times));
  LoadRunTimes(L"", times);
  EXPECT_EQ(Describe(Given()), Describe(times));
}

TEST_F(RunStateFileTest, SavedFileIsCompactUtf8WithMembersInNameOrder) {
  // The values sit at the edges of a DWORD: 4294967295 is the largest, and 2147483648 is the first
  // that a signed 32-bit conversion would get wrong.
  const RunTimes times = {Time(4294967295u, 30567890), Time(0, 2147483648u), Time(7, 8)};
  ASSERT_TRUE(SaveRunTimes(File(), times));
  // The comparison is byte for byte: the byte order mark, no blanks, halves as decimal strings,
  // and names sorted, so dwHighDateTime precedes dwLowDateTime.
  EXPECT_EQ(
      "\xEF\xBB\xBF"
      "{\"m_LastMessage\":{\"dwHighDateTime\":\"30567890\",\"dwLowDateTime\":\"4294967295\"},"
      "\"m_LastQuick\":{\"dwHighDateTime\":\"2147483648\",\"dwLowDateTime\":\"0\"},"
      "\"m_LastSlow\":{\"dwHighDateTime\":\"8\",\"dwLowDateTime\":\"7\"}}",
      ReadFileBytes(File()));
}

TEST_F(RunStateFileTest, SavedTimesLoadBackExactly) {
  const RunTimes saved = {Time(0xFFFFFFFFu, 0x80000000u), Time(0x7FFFFFFFu, 1), Time(0, 0x01DA2B3Cu)};
  ASSERT_TRUE(SaveRunTimes(File(), saved));
  // Starts from Given() rather than from the saved values, so a half that was not loaded shows up
  // as one of 11 to 32.
  RunTimes loaded = Given();
  LoadRunTimes(File(), loaded);
  EXPECT_EQ(Describe(saved), Describe(loaded));
}

// One file content and the times after loading it over Given(). In the expected times, 11 to 32
// are halves that were kept; other values came from the load.
struct LoadCase {
  const char* name;
  std::string content;
  RunTimes expected;
};

class RunStateFileLoadTest : public RunStateFileTest, public ::testing::WithParamInterface<LoadCase> {};

// The members are taken in the order message, quick, slow, whatever their order in the file. The
// first missing one ends the load, and what was read before it stays.
TEST_P(RunStateFileLoadTest, LoadsWhatTheFileHoldsUpToTheFirstGap) {
  const LoadCase& c = GetParam();
  WriteFileBytes(File(), c.content);
  RunTimes times = Given();
  LoadRunTimes(File(), times);
  EXPECT_EQ(Describe(c.expected), Describe(times));
}

// The low half comes first here, the reverse of what a save writes, so loading has to go by name
// and not by position.
const char kWhole[] =
    "{\"m_LastMessage\":{\"dwLowDateTime\":\"1\",\"dwHighDateTime\":\"2\"},"
    "\"m_LastQuick\":{\"dwLowDateTime\":\"3\",\"dwHighDateTime\":\"4\"},"
    "\"m_LastSlow\":{\"dwLowDateTime\":\"5\",\"dwHighDateTime\":\"6\"}}";

// In QuickWithoutHighHalf the low half 3 is taken, the high half stays 22, and slow stays 31/32
// although the file holds it whole. A half of the wrong type is no gap: it loads as 0 and reading
// goes on to the high half, 2. Malformed text changes nothing, not even the low half that was
// readable before the break.
INSTANTIATE_TEST_SUITE_P(
    Contents, RunStateFileLoadTest,
    ::testing::Values(
        LoadCase{"Whole", kWhole, {Time(1, 2), Time(3, 4), Time(5, 6)}},
        LoadCase{"WholeWithByteOrderMark", std::string("\xEF\xBB\xBF") + kWhole, {Time(1, 2), Time(3, 4), Time(5, 6)}},
        LoadCase{"Utf16", std::string("\xFF\xFE") + testsupport::Utf16Le(Wide(kWhole)), {Time(1, 2), Time(3, 4), Time(5, 6)}},
        LoadCase{"BlanksAndAnyMemberOrder",
                 "{ \"m_LastSlow\" : {\"dwHighDateTime\":\"6\", \"dwLowDateTime\":\"5\"},\r\n"
                 "  \"m_LastQuick\" : {\"dwHighDateTime\":\"4\", \"dwLowDateTime\":\"3\"},\r\n"
                 "  \"m_LastMessage\" : {\"dwHighDateTime\":\"2\", \"dwLowDateTime\":\"1\"} }",
                 {Time(1, 2), Time(3, 4), Time(5, 6)}},
        LoadCase{"OnlyMessage", "{\"m_LastMessage\":{\"dwLowDateTime\":\"1\",\"dwHighDateTime\":\"2\"}}",
                 {Time(1, 2), Time(21, 22), Time(31, 32)}},
        LoadCase{"QuickWithoutHighHalf",
                 "{\"m_LastMessage\":{\"dwLowDateTime\":\"1\",\"dwHighDateTime\":\"2\"},"
                 "\"m_LastQuick\":{\"dwLowDateTime\":\"3\"},"
                 "\"m_LastSlow\":{\"dwLowDateTime\":\"5\",\"dwHighDateTime\":\"6\"}}",
                 {Time(1, 2), Time(3, 22), Time(31, 32)}},
        LoadCase{"MessageMissingStopsAtOnce",
                 "{\"m_LastQuick\":{\"dwLowDateTime\":\"3\",\"dwHighDateTime\":\"4\"}}",
                 {Time(11, 12), Time(21, 22), Time(31, 32)}},
        LoadCase{"LargestHalf",
                 "{\"m_LastMessage\":{\"dwLowDateTime\":\"4294967295\",\"dwHighDateTime\":\"2147483648\"}}",
                 {Time(0xFFFFFFFFu, 0x80000000u), Time(21, 22), Time(31, 32)}},
        LoadCase{"NumberInsteadOfString",
                 "{\"m_LastMessage\":{\"dwLowDateTime\":1,\"dwHighDateTime\":\"2\"}}",
                 {Time(0, 2), Time(21, 22), Time(31, 32)}},
        LoadCase{"ObjectInsteadOfString",
                 "{\"m_LastMessage\":{\"dwLowDateTime\":{},\"dwHighDateTime\":\"2\"}}",
                 {Time(0, 2), Time(21, 22), Time(31, 32)}},
        LoadCase{"MemberIsNoObject", "{\"m_LastMessage\":\"1\"}", {Time(11, 12), Time(21, 22), Time(31, 32)}},
        LoadCase{"Malformed", "{\"m_LastMessage\":{\"dwLowDateTime\":\"1\"", {Time(11, 12), Time(21, 22), Time(31, 32)}},
        LoadCase{"Empty", "", {Time(11, 12), Time(21, 22), Time(31, 32)}},
        LoadCase{"RootIsAnArray", "[1,2]", {Time(11, 12), Time(21, 22), Time(31, 32)}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(RunStateFileTest, SaveReplacesTheEarlierFileAndLeavesNothingElse) {
  // Much longer than the new content, so any of the old bytes left behind would spoil the JSON.
  WriteFileBytes(File(), std::string(5000, 'x'));
  ASSERT_TRUE(SaveRunTimes(File(), Given()));
  // Zeros, not Given(): otherwise a load that did nothing would pass.
  RunTimes loaded = {};
  LoadRunTimes(File(), loaded);
  EXPECT_EQ(Describe(Given()), Describe(loaded));
  // A single name also shows that no temporary file remains beside the target.
  EXPECT_EQ(std::vector<std::wstring>{L"updaterun.dat"}, testsupport::NamesIn(folder_.path()));
}

TEST_F(RunStateFileTest, SaveCreatesTheMissingFolders) {
  // Two folder levels are missing, so creating just the last one would not be enough.
  const std::wstring file = folder_.Child(L"Data\\deeper\\updaterun.dat");
  ASSERT_TRUE(SaveRunTimes(file, Given()));
  RunTimes loaded = {};
  LoadRunTimes(file, loaded);
  EXPECT_EQ(Describe(Given()), Describe(loaded));
}

TEST_F(RunStateFileTest, SaveThatCannotReplaceKeepsTheEarlierFileWhole) {
  // Another process holds the file open and lets nobody write or delete it:
  // the new times are written beside it and cannot take its place.
  const std::string earlier = std::string("\xEF\xBB\xBF") + kWhole;
  WriteFileBytes(File(), earlier);
  {
    handles::UniqueFile held(
        ::CreateFileW(File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // Without the open handle the save could succeed, and the next check would fail for the wrong
    // reason.
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(SaveRunTimes(File(), Given()));
  }
  // The earlier file holds 1 to 6 and Given() holds 11 to 32, so even a partial overwrite would be
  // seen.
  EXPECT_EQ(earlier, ReadFileBytes(File()));
  EXPECT_EQ(std::vector<std::wstring>{L"updaterun.dat"}, testsupport::NamesIn(folder_.path()));
}

TEST_F(RunStateFileTest, SaveOverAFolderFailsAndLeavesNoTemporaryFile) {
  // A folder under the file's own name blocks the replacement. It is also the one entry expected
  // in the listing below, so anything more would be a leftover of the failed save.
  ASSERT_TRUE(::CreateDirectoryW(File().c_str(), nullptr));
  EXPECT_FALSE(SaveRunTimes(File(), Given()));
  EXPECT_EQ(std::vector<std::wstring>{L"updaterun.dat"}, testsupport::NamesIn(folder_.path()));
}

}  // namespace
