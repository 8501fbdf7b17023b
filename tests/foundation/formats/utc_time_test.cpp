/*
 * Checks the conversion between counts of 100-nanosecond units since 1601 and one fixed text form
 * in UTC. Known pairs pin the absolute values, then a run of days shows that parsing undoes
 * formatting. Parsing reports through its return value and must leave the caller's count alone
 * when it refuses, while formatting cuts an overlarge count down to the last second it can write.
 */
#include "foundation/formats/utc_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The FILETIME counts as the system gives them (Python's datetime agrees).
TEST(UtcTime, ReadsAndWritesTheIsoForm) {
  struct Case {
    const wchar_t* text;
    std::uint64_t time;
  };
  const Case cases[] = {
      {L"1601-01-01T00:00:00Z", 0},
      {L"1970-01-01T00:00:00Z", 116444736000000000ull},
      {L"2000-02-29T23:59:59Z", 125963423990000000ull},
      {L"2024-02-29T00:00:00Z", 133536384000000000ull},
      {L"2025-06-01T12:00:00Z", 133932528000000000ull},
      {L"9999-12-31T23:59:59Z", 2650467743990000000ull},
  };
  for (const Case& c : cases) {
    // Starts at 1 because the first case expects 0, so a parse that stored nothing would be
    // noticed.
    std::uint64_t time = 1;
    EXPECT_TRUE(utc_time::Parse(c.text, &time)) << ::testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(c.time, time) << ::testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(c.text, utc_time::Format(c.time));
  }
  // Fractions of a second are dropped; past 9999 is its last second.
  EXPECT_EQ(L"2025-06-01T12:00:00Z", utc_time::Format(133932528000000000ull + utc_time::kSecond - 1));
  EXPECT_EQ(L"9999-12-31T23:59:59Z", utc_time::Format(~0ull));
  // Every day of a leap year and the next round trips.
  for (std::uint64_t day = 0; day < 731; ++day) {
    // 29 February is day 59 counted from 0, so the run starts on 1 January 2024. Its 366 + 365 =
    // 731 days end on 31 December 2025, each taken at 04:00.
    const std::uint64_t time = 133536384000000000ull - 59 * utc_time::kDay + day * utc_time::kDay + 4 * utc_time::kHour;
    std::uint64_t back = 0;
    ASSERT_TRUE(utc_time::Parse(utc_time::Format(time), &back)) << day;
    ASSERT_EQ(time, back) << day;
  }
}

TEST(UtcTime, RefusesEveryOtherForm) {
  for (const wchar_t* text :
       {L"", L"2025-06-01", L"2025-06-01T12:00:00", L"2025-06-01T12:00:00+00:00", L"2025-06-01T12:00:00.5Z",
        L"2025-06-01t12:00:00Z", L"2025-06-01T12:00:00z", L" 2025-06-01T12:00:00Z", L"2025-06-01 12:00:00Z",
        L"2025-13-01T12:00:00Z", L"2025-00-01T12:00:00Z", L"2025-02-29T12:00:00Z", L"1900-02-29T00:00:00Z",
        L"2025-04-31T12:00:00Z", L"2025-06-00T12:00:00Z", L"2025-06-01T24:00:00Z", L"2025-06-01T12:60:00Z",
        L"2025-06-01T12:00:60Z", L"1600-12-31T23:59:59Z", L"+025-06-01T12:00:00Z", L"2025-6-01T12:00:00Z"}) {
    // The marker must survive the refusal, so a caller may keep a default in the variable.
    std::uint64_t time = 7;
    EXPECT_FALSE(utc_time::Parse(text, &time)) << ::testing::PrintToString(std::wstring(text));
    EXPECT_EQ(7u, time);
  }
}

}  // namespace
