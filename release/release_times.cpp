/*
 * Turns the text of an expiry setting into a time and words time differences for people.
 * ExpiresProblem judges the text alone; ExpiresAt calls it first and then adds the checks that
 * need the signing time. Both try the text as a span first and as a UTC time after that.
 */
#include "release/release_times.h"

#include "foundation/formats/utc_time.h"

namespace release {
namespace {

constexpr std::uint64_t kLongest = 3650ull * utc_time::kDay;

// "14d" or "36h" as a span; false for anything else.
bool Span(const std::wstring& text, std::uint64_t* span) {
  // One to six digits and a unit, which keeps count at 999999 or less.
  if (text.size() < 2 || text.size() > 7) return false;
  const wchar_t unit = text.back();
  if (unit != L'd' && unit != L'h') return false;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    count = count * 10 + static_cast<std::uint64_t>(text[i] - L'0');
  }
  *span = count * (unit == L'd' ? utc_time::kDay : utc_time::kHour);
  return true;
}

}  // namespace

std::wstring ExpiresProblem(const std::wstring& text) {
  std::uint64_t span = 0;
  if (Span(text, &span)) {
    // "1h" and "3650d" just pass, while "0d" and "3651d" are refused.
    if (span < utc_time::kHour || span > kLongest) return L"give one hour to ten years (3650d)";
    return std::wstring();
  }
  std::uint64_t time = 0;
  if (utc_time::Parse(text, &time)) return std::wstring();
  return L"neither days or hours (14d, 36h) nor a UTC time such as 2025-06-15T12:00:00Z";
}

bool ExpiresAt(const std::wstring& text, std::uint64_t signedAt, std::uint64_t* expires, std::wstring* problem) {
  const std::wstring trouble = ExpiresProblem(text);
  if (!trouble.empty()) {
    *problem = trouble;
    return false;
  }
  std::uint64_t span = 0;
  std::uint64_t time = 0;
  if (Span(text, &span)) {
    time = signedAt + span;
  } else {
    // The result can be ignored: ExpiresProblem has already parsed the same text.
    utc_time::Parse(text, &time);
    if (time <= signedAt) {
      *problem = L"lies before the signing time " + utc_time::Format(signedAt) + L": the release would never hold";
      return false;
    }
    // The test above makes time the larger one, so the unsigned difference cannot wrap.
    if (time - signedAt > kLongest) {
      *problem = L"lies more than ten years after the signing";
      return false;
    }
  }
  *expires = time;
  return true;
}

std::wstring Distance(std::uint64_t now, std::uint64_t time) {
  const bool ahead = time >= now;
  const std::uint64_t span = ahead ? time - now : now - time;
  // Rounded to the nearest unit: a release signed a moment ago for 14 days
  // expires in 14 days, not 13.
  const auto rounded = [span](std::uint64_t unit) { return std::to_wstring((span + unit / 2) / unit); };
  std::wstring amount;
  // A unit is used from two of it on: 36 hours stay "36 hours", and 60 hours give (60 + 12) / 24 =
  // 3 days.
  if (span >= 2 * utc_time::kDay) {
    amount = rounded(utc_time::kDay) + L" days";
  } else if (span >= 2 * utc_time::kHour) {
    amount = rounded(utc_time::kHour) + L" hours";
  } else {
    amount = rounded(60 * utc_time::kSecond) + L" minutes";
  }
  return ahead ? L"in " + amount : amount + L" ago";
}

}  // namespace release
