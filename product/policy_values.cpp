/*
 * Decides whether a policy value can be followed and brings the text ones into the form the
 * component uses. A check that returns false writes only the reason and leaves its result
 * untouched; one that returns true leaves the reason alone. CheckDomainSuffixes gives no such
 * verdict: it judges each entry of its list by itself. No state is shared, so the checks can run
 * in any order.
 */
#include "product/policy_values.h"

#include "foundation/base/ascii.h"
#include "foundation/formats/url_authority.h"

namespace policy {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring TrimBlanks(const std::wstring& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && ascii::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// RFC 3986's unreserved characters: nothing in them changes what a request
// line or a path means, escaped or not.
bool IsPathCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsDigit(c) || c == L'-' || c == L'.' ||
         c == L'_' || c == L'~';
}

// "" or "/a/b": steps of path characters, none empty, "." or "..".
bool IsPlainPath(const std::wstring& path) {
  if (path.empty()) return true;
  if (path[0] != L'/') return false;
  std::size_t stepStart = 1;
  // The loop goes one past the last character, so the end closes a step just as "/" does: "/a/b"
  // closes "a" at 2 and "b" at 4, while "/a/" closes an empty step at 3 and is refused.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'/') {
      const std::wstring step = path.substr(stepStart, i - stepStart);
      if (step.empty() || step == L"." || step == L"..") return false;
      stepStart = i + 1;
      continue;
    }
    if (!IsPathCharacter(path[i])) return false;
  }
  return true;
}

bool AllDigits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// One or two ASCII digits naming an hour of the day.
bool ParseHour(const std::wstring& text, unsigned* hour) {
  const std::wstring digits = TrimBlanks(text);
  // The limit of two digits keeps the sum below from overflowing and refuses "007"; "07" passes as
  // 7.
  if (digits.empty() || digits.size() > 2 || !AllDigits(digits)) return false;
  unsigned value = 0;
  for (wchar_t c : digits) value = value * 10 + static_cast<unsigned>(c - L'0');
  if (value > 23) return false;
  *hour = value;
  return true;
}

}  // namespace

// The end hour itself is outside: 9-17 holds 9 to 16. For 19-7 either side of midnight is enough,
// so 23 and 6 are in and 7 is out. Equal hours would take the second branch and hold every hour;
// CheckHourWindow refuses them.
bool HourWindow::Contains(unsigned hour) const {
  if (start < end) return hour >= start && hour < end;
  return hour >= start || hour < end;  // across midnight
}

std::wstring HourWindow::Text() const { return std::to_wstring(start) + L"-" + std::to_wstring(end); }

bool CheckBaseUrl(const std::wstring& text, std::wstring* url, std::wstring* reason) {
  std::wstring written = TrimBlanks(text);
  if (!StartsWithNoCase(written, L"http://") && !StartsWithNoCase(written, L"https://")) {
    *reason = L"not an http or https URL";
    return false;
  }
  url_authority::WrittenServer server;
  if (!url_authority::ReadWrittenServer(written, &server)) {
    *reason = L"its server is not a plain host name (letters, digits, \"-\" and dots) with an optional port";
    return false;
  }
  // The search starts behind "://", or the scheme's own slashes would be taken for the path. A "?"
  // or "#" also ends the server, and IsPlainPath then refuses what follows.
  const std::size_t pathStart = written.find_first_of(L"/?#", written.find(L"://") + 3);
  std::wstring path = pathStart == std::wstring::npos ? std::wstring() : written.substr(pathStart);
  // Only one slash goes, so an appended pack path does not double it: "/packs/" becomes "/packs",
  // but "/packs//" keeps an empty last step and is refused.
  if (path == L"/" || (path.size() > 1 && path.back() == L'/')) path.pop_back();
  if (!IsPlainPath(path)) {
    *reason = L"its path may hold only letters, digits, \"-\", \".\", \"_\", \"~\" and \"/\", without a query";
    return false;
  }
  *url = written.substr(0, pathStart == std::wstring::npos ? written.size() : pathStart) + path;
  return true;
}

SuffixList CheckDomainSuffixes(const std::wstring& text) {
  SuffixList list;
  std::size_t start = 0;
  // start may equal the size, as after a closing ";": that last entry is empty and skipped, then
  // start passes the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring suffix = TrimBlanks(text.substr(start, end - start));
    start = end + 1;
    if (suffix.empty()) continue;

    const std::wstring domain = suffix[0] == L'.' ? suffix.substr(1) : suffix;
    const std::size_t lastDot = domain.rfind(L'.');
    // A name without a dot must be caught before the digit test, where npos + 1 would wrap to 0
    // and take the whole name as its last label. A numeric last label would match addresses:
    // ".0.1" is the end of 10.0.0.1.
    if (suffix[0] != L'.') {
      list.refused.emplace_back(suffix,
                                L"no leading dot: it would accept every host that merely ends in those letters");
    } else if (!url_authority::IsPlainDnsName(domain)) {
      list.refused.emplace_back(suffix, L"not a plain domain name (letters, digits, \"-\" and dots)");
    } else if (lastDot == std::wstring::npos) {
      list.refused.emplace_back(suffix, L"a top-level domain alone: it would accept every host under it");
    } else if (AllDigits(domain.substr(lastDot + 1))) {
      list.refused.emplace_back(suffix, L"ends in a number: it would accept addresses, not a domain");
    } else {
      list.accepted.push_back(suffix);
    }
  }
  return list;
}

bool CheckHourWindow(const std::wstring& text, HourWindow* window, std::wstring* reason) {
  const std::size_t dash = text.find(L'-');
  HourWindow read;
  if (dash == std::wstring::npos || text.find(L'-', dash + 1) != std::wstring::npos ||
      !ParseHour(text.substr(0, dash), &read.start) || !ParseHour(text.substr(dash + 1), &read.end)) {
    *reason = L"not two hours from 0 to 23 joined by \"-\", such as 19-7";
    return false;
  }
  if (read.start == read.end) {
    *reason = L"it begins and ends at the same hour: leave it unset to allow every hour";
    return false;
  }
  *window = read;
  return true;
}

bool CheckScheduledUpdates(std::uint32_t value, std::wstring* reason) {
  if (value <= 1) return true;
  *reason = L"neither 0 nor 1";
  return false;
}

// There is no upper limit. The reason spells out 60, so it has to change together with
// kLeastQuickCheckMinutes.
bool CheckQuickCheckMinutes(std::uint32_t value, std::wstring* reason) {
  if (value >= kLeastQuickCheckMinutes) return true;
  *reason = L"below the least period of 60 minutes";
  return false;
}

bool CheckRolloutRing(std::uint32_t value, std::wstring* reason) {
  if (value <= kHighestRolloutRing) return true;
  *reason = L"above 100";
  return false;
}

}  // namespace policy
