/*
 * Finds the rollout calls written in a condition and words, for each, what the component makes of
 * it on this machine. A small hand scanner turns the text into percent and salt pairs. The line
 * for a pair comes from putting rollout conditions to EvaluateCondition: just the call itself when
 * a ring is set, otherwise a binary search for the bucket and then the call. No answer is kept
 * between calls, so a line without a ring costs a whole search.
 */
#include "host/rollout_probe.h"

#include <cwchar>
#include <cwctype>

namespace host {
namespace {

// Also the number of hundredths in 100 percent, so a threshold and a bucket compare on one scale.
constexpr std::uint32_t kBuckets = 10000;

bool IsNameCharacter(wchar_t c) { return std::iswalnum(c) != 0 || c == L'_'; }

void SkipBlanks(const std::wstring& text, std::size_t& at) {
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
}

// A quoted string at `at`: its text, and at moved past the closing quote.
bool Quoted(const std::wstring& text, std::size_t& at, std::wstring* value) {
  // A failure leaves at and value as they were, so the caller can read a bare number from the same
  // place.
  if (at >= text.size() || text[at] != L'"') return false;
  const std::size_t close = text.find(L'"', at + 1);
  if (close == std::wstring::npos) return false;
  *value = text.substr(at + 1, close - at - 1);
  at = close + 1;
  return true;
}

// Hundredths written as "12.34" for the component.
std::wstring PercentText(std::uint32_t hundredths) {
  wchar_t buffer[16] = {};
  // The largest threshold asked for, 10000, gives "100.00"; 5 gives "0.05", the zero coming from
  // %02u.
  std::swprintf(buffer, 16, L"%u.%02u", hundredths / 100, hundredths % 100);
  return buffer;
}

bool Holds(IUpdUtility& utility, std::uint32_t hundredths, const std::wstring& salt) {
  const std::wstring call = L"rollout(" + PercentText(hundredths) + L", \"" + salt + L"\")";
  return utility.EvaluateCondition(call.c_str()) != 0;
}

std::wstring Grouped(std::uint32_t number) {
  const std::wstring digits = std::to_wstring(number);
  std::wstring text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: for 10000 that is at i = 2,
    // giving "10,000".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += L',';
    text += digits[i];
  }
  return text;
}

}  // namespace

std::vector<RolloutCallText> RolloutCallsOf(const std::wstring& expression) {
  std::vector<RolloutCallText> calls;
  static const std::wstring kName = L"rollout";
  for (std::size_t at = 0; at + kName.size() <= expression.size(); ++at) {
    bool name = true;
    for (std::size_t i = 0; i < kName.size() && name; ++i) name = std::towlower(expression[at + i]) == kName[i];
    // A name character in front makes this the tail of a longer name, as in myrollout(. Behind the
    // name no such check is needed, since only blanks may stand before the parenthesis.
    if (!name || (at > 0 && IsNameCharacter(expression[at - 1]))) continue;
    std::size_t p = at + kName.size();
    SkipBlanks(expression, p);
    if (p >= expression.size() || expression[p] != L'(') continue;
    ++p;
    SkipBlanks(expression, p);
    RolloutCallText call;
    if (!Quoted(expression, p, &call.percent)) {
      // Digits and points are taken in any arrangement; whether they form a percent is left to the
      // component.
      const std::size_t start = p;
      while (p < expression.size() && (std::iswdigit(expression[p]) != 0 || expression[p] == L'.')) ++p;
      call.percent = expression.substr(start, p - start);
    }
    SkipBlanks(expression, p);
    if (call.percent.empty() || p >= expression.size() || expression[p] != L',') continue;
    ++p;
    SkipBlanks(expression, p);
    if (!Quoted(expression, p, &call.salt)) continue;
    SkipBlanks(expression, p);
    if (p < expression.size() && expression[p] == L')') calls.push_back(call);
  }
  return calls;
}

bool BucketOf(IUpdUtility& utility, const std::wstring& salt, std::uint32_t* bucket) {
  // Asking at 100.00 first settles that high holds, which the search relies on. When it fails,
  // bucket is not written.
  if (!Holds(utility, kBuckets, salt)) return false;
  // The smallest threshold that holds lies in (low, high].
  std::uint32_t low = 0;
  std::uint32_t high = kBuckets;
  // high always holds, and low is 0 or a threshold that failed. For bucket 1234 the search closes
  // on low 1234 and high 1235. The range of 10,000 takes at most 14 halvings.
  while (high - low > 1) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (Holds(utility, middle, salt)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  *bucket = high - 1;
  return true;
}

std::wstring RolloutLine(IUpdUtility& utility, const RolloutCallText& call, const std::wstring& ring) {
  const std::wstring written = L"rollout(" + call.percent + L", \"" + call.salt + L"\"): ";
  if (!ring.empty()) {
    const std::wstring expression = L"rollout(" + call.percent + L", \"" + call.salt + L"\")";
    const bool inside = utility.EvaluateCondition(expression.c_str()) != 0;
    return written + L"the RolloutRing policy " + ring + L" decides, whatever this machine's bucket: " +
           (inside ? L"inside the first " + call.percent + L"%" : L"outside the first " + call.percent + L"%, so not yet");
  }
  std::uint32_t bucket = 0;
  if (!BucketOf(utility, call.salt, &bucket)) {
    return written + L"this machine has no machine number the component can rely on (it keeps one in HKLM from "
                     L"its first rollout check; a process that cannot keep one counts as outside every rollout)";
  }
  const std::wstring where = L"bucket " + Grouped(bucket) + L" of " + Grouped(kBuckets) + L" for salt " + call.salt;
  const std::wstring first = L"the first " + call.percent + L"%";
  const std::wstring expression = L"rollout(" + call.percent + L", \"" + call.salt + L"\")";
  if (utility.EvaluateCondition(expression.c_str()) != 0) return written + where + L": inside " + first;
  // Not inside: outside the percent, or a percent the component does not read.
  const double percent = std::wcstod(call.percent.c_str(), nullptr);
  // The call gave 0 although its number lies above the bucket, so the percent itself was refused:
  // 150 against bucket 1,234 compares 15,000 with 1,234.
  if (percent * 100.0 > bucket) {
    return written + where + L"; the component does not read " + call.percent +
           L" as a percent (up to two decimals, at most 100), so the call gives 0";
  }
  return written + where + L": outside " + first + L", so not yet";
}

}  // namespace host
