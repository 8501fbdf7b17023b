/*
 * Converts between the 20-character UTC text and a count of 100 ns units, by way of whole days and
 * the seconds within a day. Parse checks the layout, then the digits, then the ranges before it
 * computes anything; Format limits its input and takes the count apart again. The two day
 * conversions are inverses of each other, so their day offset and era length must stay the same.
 */
#include "foundation/formats/utc_time.h"

namespace utc_time {
namespace {

// Days from 1601-01-01 to the date (proleptic Gregorian), counted in
// 400-year eras, which repeat exactly.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, which puts the leap day at its very end; January and February
  // belong to the year before.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May. Adding -3 wraps in unsigned arithmetic and still gives month - 3.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 584,694 days lie between 0000-03-01 and 1601-01-01.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 584694;
}

void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
  days += 584694;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Removes the leap days passed so far, so that dividing by 365 gives the year. Day 1460, the
  // leap day closing year 3, gives 1459 / 365 = 3, where a plain division would give 4.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula: day 31 gives 157 / 153 = 1, which is April, and the day comes out
  // as 1.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The number written by count decimal digits at text[at]; false unless all
// of them are digits.
bool Digits(const std::wstring& text, std::size_t at, std::size_t count, unsigned* value) {
  unsigned v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    v = v * 10 + static_cast<unsigned>(text[i] - L'0');
  }
  *value = v;
  return true;
}

void Put(std::wstring& text, unsigned value, int width) {
  // Filled from the right, so short values keep leading zeros and digits beyond width are lost.
  std::wstring digits(static_cast<std::size_t>(width), L'0');
  for (int i = width - 1; i >= 0; --i, value /= 10) {
    digits[static_cast<std::size_t>(i)] = static_cast<wchar_t>(L'0' + value % 10);
  }
  text += digits;
}

}  // namespace

bool Parse(const std::wstring& text, std::uint64_t* time) {
  // The length test must come first: it keeps these indexes and the reads in Digits within the
  // text.
  if (text.size() != 20 || text[4] != L'-' || text[7] != L'-' || text[10] != L'T' || text[13] != L':' ||
      text[16] != L':' || text[19] != L'Z') {
    return false;
  }
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
      !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) || !Digits(text, 17, 2, &second)) {
    return false;
  }
  // The month range is tested before DaysInMonth, which indexes its table with month - 1. The
  // lower limit on the year keeps the day count from being negative.
  if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  const std::uint64_t days = static_cast<std::uint64_t>(DaysFromCivil(year, month, day));
  *time = days * kDay + (hour * 3600ull + minute * 60ull + second) * kSecond;
  return true;
}

std::wstring Format(std::uint64_t time) {
  // Midnight of 10000-01-01 less one second. A later year would have five digits, of which Put
  // keeps only the last four.
  static const std::uint64_t kEnd = static_cast<std::uint64_t>(DaysFromCivil(10000, 1, 1)) * kDay - kSecond;
  if (time > kEnd) time = kEnd;
  const std::uint64_t seconds = time / kSecond;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(static_cast<std::int64_t>(seconds / 86400), &year, &month, &day);
  // For example, 45296 is written as 12:34:56.
  const unsigned ofDay = static_cast<unsigned>(seconds % 86400);
  std::wstring text;
  Put(text, static_cast<unsigned>(year), 4);
  text += L'-';
  Put(text, month, 2);
  text += L'-';
  Put(text, day, 2);
  text += L'T';
  Put(text, ofDay / 3600, 2);
  text += L':';
  Put(text, ofDay / 60 % 60, 2);
  text += L':';
  Put(text, ofDay % 60, 2);
  text += L'Z';
  return text;
}

}  // namespace utc_time
